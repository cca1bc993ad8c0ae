#include "searchtool/engine/EngineText.h"

#include <cstdio>

namespace searchtool {
namespace {

TextLookup& lookup()
{
    static TextLookup l;
    return l;
}

MessageHandler& handler()
{
    static MessageHandler h;
    return h;
}

} // namespace

void setTextLookup(TextLookup l)
{
    lookup() = std::move(l);
}

std::optional<std::string> lookupEngineText(int id)
{
    if (!lookup())
        return std::nullopt;
    return lookup()(id);
}

std::string engineText(int id, const char* fallback)
{
    auto t = lookupEngineText(id);
    return t ? *t : std::string(fallback);
}

void setMessageHandler(MessageHandler h)
{
    handler() = std::move(h);
}

void showEngineMessage(const std::string& text)
{
    if (handler())
        handler()(text);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

} // namespace searchtool
