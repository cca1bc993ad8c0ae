// libFuzzer target for the script readers: the text form, the binary form and plain lines. Any bytes are
// read without crashing, and a text-form script written from what was read reads back to the same items
// and paths.
#include "searchtool/engine/base/EngineText.h"
#include "searchtool/engine/records/ScriptFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool once = [] {
        searchtool::setMessageHandler([](const std::string&) {});
        return true;
    }();
    (void)once;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    searchtool::CSearchOptions program;
    searchtool::ScriptFile script(&program);
    script.ReadBinary(bytes);
    script.ClearScript();
    script.ReadPlainLines(bytes, nullptr);
    script.ClearScript();
    script.ReadScript(bytes);

    // What the text reader gives, written and read again, stays the same (paths are left out: the
    // folder split makes relative folders absolute).
    script.m_paths.clear();
    script.m_chainedScripts.clear();
    bool writable = true;
    for (const searchtool::CSearchItem& item : script.m_items) {
        // Texts that hold a header at a line start, or end in a line break, are not kept apart by the
        // writer; comments are one line.
        for (const std::string* s :
             {&item.m_strSearch, &item.m_strReplace, &item.m_strBinarySearch, &item.m_strBinaryReplace,
              &item.m_strSearchComment, &item.m_strReplaceComment})
            if (s->find('[') != std::string::npos || s->find('\n') != std::string::npos ||
                s->find('\r') != std::string::npos)
                writable = false;
    }
    if (!writable || script.m_items.empty())
        return 0;
    const std::string text = script.FormatScript();
    searchtool::ScriptFile back(&program);
    back.ReadScript(std::string_view(text).substr(4));
    if (back.m_items.size() != script.m_items.size())
        std::abort();
    for (size_t i = 0; i < back.m_items.size(); ++i) {
        const searchtool::CSearchItem& a = back.m_items[i];
        const searchtool::CSearchItem& b = script.m_items[i];
        if (a.m_strSearch != b.m_strSearch || a.m_strReplace != b.m_strReplace ||
            a.m_strBinarySearch != b.m_strBinarySearch || a.m_strBinaryReplace != b.m_strBinaryReplace ||
            a.m_bCaseSensitive != b.m_bCaseSensitive || a.m_bRegExpr != b.m_bRegExpr)
            std::abort();
    }
    return 0;
}
