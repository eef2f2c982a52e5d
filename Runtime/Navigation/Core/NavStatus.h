#pragma once

#include <cstdint>

// The status word every fallible operation of the navigation core returns: one of the three top bits
// (failure, success, in progress) combined with detail bits.
typedef uint32_t NavStatus;

static const NavStatus NAV_FAILURE = 0x80000000u;
static const NavStatus NAV_SUCCESS = 0x40000000u;
static const NavStatus NAV_IN_PROGRESS = 0x20000000u;
static const NavStatus NAV_STATUS_DETAIL_MASK = 0x0ffffffu;
static const NavStatus NAV_BAD_MAGIC = 0x1;
static const NavStatus NAV_BAD_VERSION = 0x2;
static const NavStatus NAV_NO_MEMORY = 0x4;
static const NavStatus NAV_BAD_PARAM = 0x8;
static const NavStatus NAV_BUFFER_FULL = 0x10;
static const NavStatus NAV_NODES_EXHAUSTED = 0x20;
static const NavStatus NAV_PARTIAL = 0x40;

inline bool NavStatusFailed(NavStatus status) { return static_cast<int32_t>(status) < 0; }
inline bool NavStatusSucceeded(NavStatus status) { return (status & NAV_SUCCESS) != 0; }
inline bool NavStatusInProgress(NavStatus status) { return (status & NAV_IN_PROGRESS) != 0; }
inline bool NavStatusDetail(NavStatus status, NavStatus detail) { return (status & detail) != 0; }

// A polygon handle: salt, tile slot and polygon index packed from the high bits down. 0 names nothing.
typedef uint32_t dtPolyHandle;
