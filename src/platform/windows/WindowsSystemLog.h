// The Application event log of Windows, through the calls given: the system's own, or, in
// tests, ones that record what they are handed.
#pragma once

#include <windows.h>

#include <memory>
#include <string_view>

#include "platform/SystemLog.h"

struct EventLogCalls {
  decltype(&::RegisterEventSourceW) registerSource = ::RegisterEventSourceW;
  decltype(&::ReportEventW) report = ::ReportEventW;
  decltype(&::DeregisterEventSource) deregister = ::DeregisterEventSource;
};

// The event log under the event source named: each entry has the level's type, category 0, the
// kind's event identifier, the account of the process and the text as its one string.
std::unique_ptr<SystemLog> OpenEventLog(std::string_view source, const EventLogCalls& calls);
