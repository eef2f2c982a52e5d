#pragma once

// The echo time of an address, measured with one ICMP echo on a worker thread.

#include <cstdint>
#include <mutex>
#include <string>

// One measurement, shared by the thread that asks and the thread that measures. It starts with one holder;
// the last Release frees it.
class PingTime
{
public:
    explicit PingTime(const std::string& address) : m_Address(address) {}

    std::string GetAddress();
    int GetTime();
    bool IsDone();
    void AddReference();
    void Release();

private:
    friend void PingAddress(PingTime* record);
    ~PingTime() = default;
    void Finish(int time);

    int32_t m_Time = -1;
    bool m_Done = false;
    std::string m_Address;
    int32_t m_ReferenceCount = 1;
    std::mutex m_Lock;
};

// Measures the echo time of the record's address and releases the caller's reference. A reply, or a
// receive that failed or timed out (time -1), marks the record done; a measurement that ends before the
// request is sent, or with an empty answer, leaves it not done with time -1.
void PingAddress(PingTime* record);

// The 64-byte ICMP echo request, checksum included.
void BuildEchoRequest(uint8_t (&packet)[64]);
