// The socket library's error numbers, as the link-test program stores and shows them.
//
// The TCP control reports errors in the Windows Sockets numbering (10061 connection refused, 10060 timed
// out, 10065 host unreachable, 11001 host not found ...); its events carry these raw numbers, and errors
// raised by its calls carry them + kCallErrorOffset (25036 would block, 25062 refused ...). Here the POSIX
// errno values are mapped onto that numbering, each number with a short description.
//
//     int code = ipport::winsockFromErrno(ECONNREFUSED);   // 10061
//     std::string text = ipport::winsockText(code);        // "Connection refused"
#pragma once

#include "platform/ipinfo/Resolver.h"

#include <string>

namespace ipport {

using ipinfo::kCallErrorOffset;

namespace wsa {
constexpr int Interrupted = 10004;
constexpr int BadHandle = 10009;
constexpr int AccessDenied = 10013;
constexpr int Fault = 10014;
constexpr int InvalidArgument = 10022;
constexpr int TooManyOpenFiles = 10024;
constexpr int WouldBlock = 10035;
constexpr int InProgress = 10036;
constexpr int Already = 10037;
constexpr int NotSocket = 10038;
constexpr int DestinationRequired = 10039;
constexpr int MessageSize = 10040;
constexpr int ProtocolType = 10041;
constexpr int ProtocolOption = 10042;
constexpr int ProtocolNotSupported = 10043;
constexpr int SocketTypeNotSupported = 10044;
constexpr int OperationNotSupported = 10045;
constexpr int FamilyNotSupported = 10046;
constexpr int AddressFamilyNotSupported = 10047;
constexpr int AddressInUse = 10048;
constexpr int AddressNotAvailable = 10049;
constexpr int NetworkDown = 10050;
constexpr int NetworkUnreachable = 10051;
constexpr int NetworkReset = 10052;
constexpr int ConnectionAborted = 10053;
constexpr int ConnectionReset = 10054;
constexpr int NoBuffers = 10055;
constexpr int IsConnected = 10056;
constexpr int NotConnected = 10057;
constexpr int Shutdown = 10058;
constexpr int TooManyReferences = 10059;
constexpr int TimedOut = 10060;
constexpr int ConnectionRefused = 10061;
constexpr int Loop = 10062;
constexpr int NameTooLong = 10063;
constexpr int HostDown = 10064;
constexpr int HostUnreachable = 10065;
constexpr int NotInitialised = 10093;
constexpr int HostNotFound = 11001;
constexpr int TryAgain = 11002;
constexpr int NoRecovery = 11003;
constexpr int NoData = 11004;
} // namespace wsa

// The socket-library number for a POSIX errno; errors with no counterpart become 10022 (invalid argument)
// unless they are plain resource shortages (10055).
int winsockFromErrno(int error);

// The description of a socket-library number (raw, not +15001); "OK" for 0, "Socket error N" for a number
// it does not know.
std::string winsockText(int code);

} // namespace ipport
