#include "linktest/engine/HttpRequest.h"

namespace linktest {

namespace {

bool hasControlByte(const std::string& text)
{
    for (unsigned char c : text) {
        if (c < 0x20) {
            return true;
        }
    }
    return false;
}

bool portReadsAs80(const std::string& port)
{
    if (port.empty()) {
        return true;
    }
    long value = 0;
    for (unsigned char c : port) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
        if (value > 65535) {
            return false;
        }
    }
    return value == 80;
}

std::string portSuffix(const std::string& port)
{
    return port == "80" ? std::string() : ":" + port;
}

void addLine(std::string& text, const std::string& line)
{
    text += line;
    text += "\r\n";
}

} // namespace

bool isDontProxy(const HttpOptions& options, const std::string& ip, const std::string& port)
{
    if (ip.empty()) {
        return false; // an entry whose address is unknown cannot match a host that has none either
    }
    for (const HttpHostEntry& entry : options.DontProxyList) {
        if (entry.IP == ip && (entry.Port == port || (entry.Port.empty() && portReadsAs80(port)))) {
            return true;
        }
    }
    return false;
}

std::string encodeRequestTarget(const std::string& target)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(target.size());
    for (unsigned char c : target) {
        if (c < 0x21 || c > 0x7E) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

HttpRequest BuildHTTPRequest(const RequestInputs& in, const HttpOptions& options,
                             const std::string& programTitle, const std::string& programVersion)
{
    HttpRequest request;
    request.viaProxy = options.UseProxy && !isDontProxy(options, in.IP, in.Port);
    const std::string target = encodeRequestTarget(in.Path + in.File);
    std::string& text = request.text;

    if (request.viaProxy) {
        addLine(text, in.Method + " http://" + (in.IP.empty() ? in.Host : in.IP) + portSuffix(in.Port) +
                          target + " HTTP/" + in.Version);
        request.target = ConnectTarget{options.Proxy.IP, options.Proxy.Host, options.Proxy.Port};
    } else {
        addLine(text, in.Method + " " + target + " HTTP/" + in.Version);
        request.target = ConnectTarget{in.IP, in.Host, in.Port};
    }

    addLine(text, "Host: " + (in.Host.empty() ? in.IP : in.Host) + portSuffix(in.Port));
    if (!in.Referer.empty() && !hasControlByte(in.Referer)) {
        addLine(text, "Referer: " + in.Referer);
    }
    if (request.viaProxy) {
        if (!options.ProxyBasic.empty() && !hasControlByte(options.ProxyBasic)) {
            addLine(text, "Proxy-Authorization: Basic " + options.ProxyBasic);
        }
        addLine(text, "Proxy-Connection: close");
    } else {
        addLine(text, "Connection: close");
    }
    addLine(text, "Accept: */*");
    std::string agent = "User-Agent: " + programTitle + "/" + programVersion;
    if (!options.NoEMail && !options.EMail.empty() && !hasControlByte(options.EMail)) {
        agent += " (" + options.EMail + ")";
    }
    addLine(text, agent);
    if (!in.AuthorizationBasic.empty() && !hasControlByte(in.AuthorizationBasic)) {
        addLine(text, "Authorization: Basic " + in.AuthorizationBasic);
    }
    if (!in.IfModifiedSince.empty() && !hasControlByte(in.IfModifiedSince)) {
        addLine(text, "If-Modified-Since: " + in.IfModifiedSince);
    }
    addLine(text, "");
    return request;
}

} // namespace linktest
