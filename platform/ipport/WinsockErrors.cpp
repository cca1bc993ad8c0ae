#include "platform/ipport/WinsockErrors.h"

#include "platform/ipinfo/Resolver.h"

#include <cerrno>

namespace ipport {

int winsockFromErrno(int error)
{
    switch (error) {
    case EINTR:
        return wsa::Interrupted;
    case EBADF:
        return wsa::BadHandle;
    case EACCES:
    case EPERM:
        return wsa::AccessDenied;
    case EFAULT:
        return wsa::Fault;
    case EINVAL:
        return wsa::InvalidArgument;
    case EMFILE:
    case ENFILE:
        return wsa::TooManyOpenFiles;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
        return wsa::WouldBlock;
    case EINPROGRESS:
        return wsa::InProgress;
    case EALREADY:
        return wsa::Already;
    case ENOTSOCK:
        return wsa::NotSocket;
    case EDESTADDRREQ:
        return wsa::DestinationRequired;
    case EMSGSIZE:
        return wsa::MessageSize;
    case EPROTOTYPE:
        return wsa::ProtocolType;
    case ENOPROTOOPT:
        return wsa::ProtocolOption;
    case EPROTONOSUPPORT:
        return wsa::ProtocolNotSupported;
    case ESOCKTNOSUPPORT:
        return wsa::SocketTypeNotSupported;
    case EOPNOTSUPP:
        return wsa::OperationNotSupported;
    case EPFNOSUPPORT:
        return wsa::FamilyNotSupported;
    case EAFNOSUPPORT:
        return wsa::AddressFamilyNotSupported;
    case EADDRINUSE:
        return wsa::AddressInUse;
    case EADDRNOTAVAIL:
        return wsa::AddressNotAvailable;
    case ENETDOWN:
        return wsa::NetworkDown;
    case ENETUNREACH:
        return wsa::NetworkUnreachable;
    case ENETRESET:
        return wsa::NetworkReset;
    case ECONNABORTED:
    case EPIPE:
        return wsa::ConnectionAborted;
    case ECONNRESET:
        return wsa::ConnectionReset;
    case ENOBUFS:
    case ENOMEM:
        return wsa::NoBuffers;
    case EISCONN:
        return wsa::IsConnected;
    case ENOTCONN:
        return wsa::NotConnected;
    case ESHUTDOWN:
        return wsa::Shutdown;
    case ETOOMANYREFS:
        return wsa::TooManyReferences;
    case ETIMEDOUT:
        return wsa::TimedOut;
    case ECONNREFUSED:
        return wsa::ConnectionRefused;
    case ELOOP:
        return wsa::Loop;
    case ENAMETOOLONG:
        return wsa::NameTooLong;
    case EHOSTDOWN:
        return wsa::HostDown;
    case EHOSTUNREACH:
        return wsa::HostUnreachable;
    default:
        return wsa::InvalidArgument;
    }
}

std::string winsockText(int code)
{
    switch (code) {
    case 0:
        return "OK";
    case wsa::Interrupted:
        return "Interrupted function call";
    case wsa::BadHandle:
        return "Bad socket handle";
    case wsa::AccessDenied:
        return "Permission denied";
    case wsa::Fault:
        return "Bad address";
    case wsa::InvalidArgument:
        return "Invalid argument";
    case wsa::TooManyOpenFiles:
        return "Too many open sockets";
    case wsa::WouldBlock:
        return "Operation would block";
    case wsa::InProgress:
        return "Operation now in progress";
    case wsa::Already:
        return "Operation already in progress";
    case wsa::NotSocket:
        return "Socket operation on a non-socket";
    case wsa::DestinationRequired:
        return "Destination address required";
    case wsa::MessageSize:
        return "Message too long";
    case wsa::ProtocolType:
        return "Protocol wrong type for socket";
    case wsa::ProtocolOption:
        return "Bad protocol option";
    case wsa::ProtocolNotSupported:
        return "Protocol not supported";
    case wsa::SocketTypeNotSupported:
        return "Socket type not supported";
    case wsa::OperationNotSupported:
        return "Operation not supported";
    case wsa::FamilyNotSupported:
        return "Protocol family not supported";
    case wsa::AddressFamilyNotSupported:
        return "Address family not supported by protocol family";
    case wsa::AddressInUse:
        return "Address already in use";
    case wsa::AddressNotAvailable:
        return "Cannot assign requested address";
    case wsa::NetworkDown:
        return "Network is down";
    case wsa::NetworkUnreachable:
        return "Network is unreachable";
    case wsa::NetworkReset:
        return "Network dropped connection on reset";
    case wsa::ConnectionAborted:
        return "Software caused connection abort";
    case wsa::ConnectionReset:
        return "Connection reset by peer";
    case wsa::NoBuffers:
        return "No buffer space available";
    case wsa::IsConnected:
        return "Socket is already connected";
    case wsa::NotConnected:
        return "Socket is not connected";
    case wsa::Shutdown:
        return "Cannot send after socket shutdown";
    case wsa::TooManyReferences:
        return "Too many references";
    case wsa::TimedOut:
        return "Connection timed out";
    case wsa::ConnectionRefused:
        return "Connection refused";
    case wsa::Loop:
        return "Cannot translate name";
    case wsa::NameTooLong:
        return "Name too long";
    case wsa::HostDown:
        return "Host is down";
    case wsa::HostUnreachable:
        return "No route to host";
    case wsa::NotInitialised:
        return "The TCP control is not enabled";
    default:
        break;
    }
    const std::string lookup = ipinfo::lookupErrorText(code);
    return lookup.empty() ? "Socket error " + std::to_string(code) : lookup;
}

} // namespace ipport
