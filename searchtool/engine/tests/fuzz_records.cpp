// libFuzzer target for the readers of script text in the engine's records: a script's [Options] lines,
// the file-selection expression and a typed date. Any bytes are read without crashing; the options
// cursor only moves forward and stays inside the text.
#include "platform/locale/Locale.h"
#include "searchtool/engine/base/EngineText.h"
#include "searchtool/engine/records/DateFields.h"
#include "searchtool/engine/records/FileSelectExpr.h"
#include "searchtool/engine/records/SearchOptions.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool once = [] {
        loc::setLocale("en_US");
        searchtool::setMessageHandler([](const std::string&) {});
        return true;
    }();
    (void)once;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    searchtool::CSearchOptions options;
    size_t cursor = 0;
    options.Load(text, cursor);
    if (cursor > text.size())
        std::abort();

    searchtool::CExprNode root;
    if (root.Parse(text) > 0) {
        int32_t counter = 3;
        root.BindVariable(1, &counter);
        root.Evaluate();
    }

    searchtool::CDateFields date;
    std::string message;
    if (date.ParseAndValidateDate(text, &message))
        date.SystemTimeToFileTimeChecked();
    int h, m, s;
    searchtool::ParseTimeText(text, h, m, s, &message);
    return 0;
}
