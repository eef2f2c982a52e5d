#pragma once

// System.Net's TCP stream socket as the game's network client uses it: numeric addresses, a blocking
// connect, a synchronous send and one asynchronous receive at a time.
//
// A receive completes on the socket's I/O thread (attached to the runtime, started by the first
// BeginReceive): the callback gets the state and the byte count, 0 when the peer closed the connection
// or the socket was closed, -1 after an error. The callback may start the next receive or close the
// socket. An exception the callback lets escape is reported by the runtime and ends the receives.

#include "Platform/Dorvan/CoreLibrary/Delegate.h"
#include "Platform/Dorvan/Exceptions.h"

namespace dorvan
{
// The socket layer's address-family codes.
enum AddressFamilyCode : int32_t
{
    kAddressFamilyIPv4 = 2,
    kAddressFamilyIPv6 = 23,
};

// System.Net.Sockets.SocketException: the message is the system's error text.
class SocketException : public SystemException
{
    DORVAN_CLASS(SocketException)
public:
    int32_t m_ErrorCode;  // the system's error number
};

// System.Net.IPAddress: a numeric IPv4 (4 bytes) or IPv6 (16 bytes) address.
class IPAddress : public Object
{
    DORVAN_CLASS(IPAddress)
public:
    Array<uint8_t>* m_Bytes;
    int32_t m_Family;

    // Dotted IPv4 or textual IPv6; anything else raises FormatException.
    static IPAddress* Parse(String* text);
    // Null for a text that is no numeric address.
    static IPAddress* TryParse(String* text);
    String* ToString() const;
};

using SocketReceiveCallback = DelegateOf<void(Object* state, int32_t count)>;

struct SocketCore;

class Socket : public Object
{
    DORVAN_CLASS(Socket)
public:
    int32_t m_Family;
    bool m_Connected;
    intptr_t m_Core;  // the native socket state (no managed references); 0 once closed

    // A TCP stream socket of the family (2 or 23); raises SocketException when none can be made.
    static Socket* New(int32_t family);

    // Blocks until connected; a refused or failed connect raises SocketException. The address must
    // be of the socket's family.
    void Connect(IPAddress* address, int32_t port);
    // Sends all count bytes from offset or raises SocketException; answers count.
    int32_t Send(Array<uint8_t>* bytes, int32_t offset, int32_t count);
    // Starts a receive of up to count bytes into bytes at offset. Raises InvalidOperationException
    // while another receive is under way, and SocketException on a closed socket.
    void BeginReceive(Array<uint8_t>* bytes, int32_t offset, int32_t count, SocketReceiveCallback* callback,
                      Object* state);
    // Closes the connection; a receive under way completes with 0. Closing twice does nothing.
    void Close();
    bool GetConnected() const { return m_Connected; }

    void Ctor() {}
};
}  // namespace dorvan
