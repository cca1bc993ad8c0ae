// The extension library driven through its two exports, as the host drives it: a copy of QVEXT.so in a
// scratch folder (so "the library's folder" is the test's), beside a stand-in QV32 that writes down the
// arguments it was started with.
#include "platform/com/ShellInterfaces.h"
#include "platform/registry/Store.h"
#include "platform/shell/CommandLine.h"
#include "shellext/host/HandlerLoader.h"

#include "ExtTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

using namespace com;
using namespace exttest;

namespace {

// The tests fill these keys in the user's store, the machine's or both. Flags holds the search
// options and "Install Path"; Settings holds "Work Path".
const std::string kFlags = kProgramKey + "\\Flags";
const std::string kSettings = kProgramKey + "\\Settings";

// Makes the parent folders first and overwrites an old copy, so it can be repeated. Mode 0755 lets
// only the owner write; the install path test relies on that, as it expects a program with mode
// 0775 to be passed over.
void copyProgram(const fs::path& from, const fs::path& to)
{
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    fs::permissions(to, fs::perms(0755));
}

// Owns one COM reference and gives it back at the end of the scope, also when an ASSERT leaves the
// test early. It does no AddRef of its own: it takes over the reference that a call stores through
// out(). Pass it by reference, since a copied Ref would release the same reference a second time.
template <class T> struct Ref
{
    T* p = nullptr;
    ~Ref() { reset(); }
    void reset()
    {
        if (p)
            p->Release();
        // Cleared so that the destructor, which calls reset() again, does not release twice.
        p = nullptr;
    }
    // Hands out the bare slot without releasing what it holds, so use it on an empty Ref or after
    // reset().
    void** out() { return reinterpret_cast<void**>(&p); }
};

// Loads the library once for the whole suite and gives each test empty stores and folders. Tests
// call the library through the shared handler and read the result from the record file the started
// program leaves in root.
class ShellExt : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Absolute, because paths under root end up in stores, environment variables and expected
        // command lines, where they must not depend on a working directory.
        root = fs::absolute("shx");
        fs::remove_all(root);
        fs::create_directories(root);
        fs::permissions(root, fs::perms(0755));
        copyProgram(QVEXT_LIBRARY, root / "lib/QVEXT.so");
        copyProgram(FAKE_QV32, root / "lib/QV32");
        copyProgram(FAKE_QV32, root / "alt/QV32");
        fs::permissions(root / "lib", fs::perms(0755));
        fs::permissions(root / "alt", fs::perms(0755));
        ::setenv("REGISTRY_USER_HIVE", (root / "user.reg").c_str(), 1);
        ::setenv("REGISTRY_MACHINE_HIVE", (root / "machine.reg").c_str(), 1);
        ::setenv("FAKE_QV32_RECORD", (root / "record").c_str(), 1);
        // Created after the environment is set, so the library finds the scratch stores from its
        // first read and the programs it starts inherit the record path.
        handler = new qvexthost::Handler;
        std::string error;
        // A failed ASSERT only leaves this function and the handler pointer stays set, which is
        // why SetUp also asks loaded().
        ASSERT_TRUE(handler->load({(root / "lib/QVEXT.so").string(), qvexthost::kHandlerClassId}, error))
            << error;
    }
    static void TearDownTestSuite()
    {
        delete handler;
        handler = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(handler && handler->loaded());
        // Every test starts without stored values, selected files or script, so nothing depends on
        // the order in which the tests run.
        fs::remove(root / "user.reg");
        fs::remove(root / "machine.reg");
        fs::remove_all(root / "sel");
        fs::remove_all(root / "work");
        fs::remove(root / "lib/EXPLORER.QVS");
        // Sends the script to root/work, a folder just removed, unless a test sets another value.
        // Its absence therefore shows that no script was written.
        user().setString(kSettings, "Work Path", (root / "work").string());
    }
    void TearDown() override
    {
        // Runs after the test body has returned and its Ref objects are gone, so a reference still
        // counted here was leaked.
        EXPECT_EQ(handler->canUnloadNow(), S_OK) << "an object outlived its last release";
    }

    static registry::Store user()
    {
        // Each call opens the hive file anew by path, the same file the library is pointed to
        // through the environment.
        return registry::Store((root / "user.reg").string(), "HKEY_CURRENT_USER");
    }
    static registry::Store machine()
    {
        return registry::Store((root / "machine.reg").string(), "HKEY_LOCAL_MACHINE");
    }

    // A new handler, through the factory, asked for `iid`.
    template <class T> static HRESULT create(REFIID iid, Ref<T>& out)
    {
        // Released on return, so after a successful call the new object alone keeps the library in
        // use.
        Ref<IClassFactory> factory;
        HRESULT hr = handler->getClassObject(qvexthost::kHandlerClassId, IID_IClassFactory, factory.out());
        if (FAILED(hr))
            return hr;
        return factory.p->CreateInstance(nullptr, iid, out.out());
    }

    // The arguments the program was started with (its path first), or {} when nothing started in time.
    static Args waitForStart(std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        // A timeout gives an empty list, which callers can tell from a start because a started
        // program records at least its own path.
        if (!waitForFile(root / "record", limit))
            return {};
        const Args args = splitNulTerminated(slurp(root / "record"));
        // Removed once read, so that the next wait cannot take this start for its own.
        fs::remove(root / "record");
        return args;
    }

    // The host's one use of the menu with the command chosen; the program's arguments.
    static Args invoke(const Args& selection)
    {
        // Drops a record left by an earlier start; otherwise the wait below could return at once
        // with old arguments.
        fs::remove(root / "record");
        EXPECT_EQ(handler->run(selection, true, nullptr), S_OK);
        return waitForStart();
    }

    // The arguments a command-line text gives the program at `program`.
    static Args started(const std::string& program, const std::string& text)
    {
        // Expected text is split into arguments before it is compared, so tests can write the
        // parameters as one string. The list holds at least the program and so cannot equal the
        // empty list of a start that timed out.
        Args want{program};
        for (auto& a : shell::splitCommandLine(text))
            want.push_back(a);
        return want;
    }
    static std::string lib() { return (root / "lib/QV32").string(); }
    static std::string sel(const std::string& name) { return (root / "sel" / name).string(); }

    static inline fs::path root;
    static inline qvexthost::Handler* handler = nullptr;
};

} // namespace

// Follows the library's object count through refused and successful calls. S_OK from canUnloadNow
// means nothing is alive, S_FALSE that something still is, so each check depends on the releases
// before it.
TEST_F(ShellExt, FactoryAnswersOnlyForItsClassAndCountsEveryObject)
{
    Ref<IUnknown> unk;
    // An invalid pointer that is not null, so the check below shows that the refused call stores
    // null. If it were left in place, the Ref would later call Release through it.
    unk.p = reinterpret_cast<IUnknown*>(0x1);
    const CLSID other = *parseGuid("{35B36282-F6A2-414F-ABE0-7825B51F63DF}");
    EXPECT_EQ(handler->getClassObject(other, IID_IClassFactory, unk.out()), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(unk.p, nullptr);

    // A factory asked for an interface it lacks, and a handler likewise, must not live on unreleased.
    EXPECT_EQ(handler->getClassObject(qvexthost::kHandlerClassId, IID_IShellExtInit, unk.out()),
              E_NOINTERFACE);
    EXPECT_EQ(unk.p, nullptr);
    EXPECT_EQ(handler->canUnloadNow(), S_OK);

    Ref<IClassFactory> factory;
    ASSERT_EQ(handler->getClassObject(qvexthost::kHandlerClassId, IID_IClassFactory, factory.out()), S_OK);
    EXPECT_EQ(handler->canUnloadNow(), S_FALSE);
    // No LockServer(0) follows, yet the last check expects S_OK from canUnloadNow: the lock call
    // is answered but does not keep the library in use.
    EXPECT_EQ(factory.p->LockServer(1), S_OK);
    Ref<IUnknown> menu;
    // Both refused calls must leave menu empty, because the successful call after them stores into
    // the same slot.
    EXPECT_EQ(factory.p->CreateInstance(reinterpret_cast<IUnknown*>(factory.p), IID_IContextMenu, menu.out()),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(factory.p->CreateInstance(nullptr, IID_IDataObject, menu.out()), E_NOINTERFACE);
    ASSERT_EQ(factory.p->CreateInstance(nullptr, IID_IContextMenu, menu.out()), S_OK);
    factory.reset();
    EXPECT_EQ(handler->canUnloadNow(), S_FALSE); // the handler alone keeps the library

    // IUnknown and IShellExtInit give the init part, IContextMenu the object itself.
    Ref<IUnknown> a, b, c;
    // COM compares objects by their IUnknown pointer. The object has two interface parts at
    // different addresses, so the test pins which part answers for which interface, starting from
    // either side.
    ASSERT_EQ(menu.p->QueryInterface(IID_IUnknown, a.out()), S_OK);
    ASSERT_EQ(menu.p->QueryInterface(IID_IShellExtInit, b.out()), S_OK);
    ASSERT_EQ(b.p->QueryInterface(IID_IContextMenu, c.out()), S_OK);
    EXPECT_EQ(a.p, b.p);
    EXPECT_EQ(c.p, menu.p);
    EXPECT_NE(a.p, c.p);
    Ref<IUnknown> none;
    EXPECT_EQ(menu.p->QueryInterface(IID_IClassFactory, none.out()), E_NOINTERFACE);
    EXPECT_EQ(none.p, nullptr);
    // Giving back the three queried references must leave the one in menu, which still holds the
    // library until its own release.
    a.reset();
    b.reset();
    c.reset();
    EXPECT_EQ(handler->canUnloadNow(), S_FALSE);
    menu.reset();
    EXPECT_EQ(handler->canUnloadNow(), S_OK);
}

// Eight threads each create and release 1000 handlers while one handler stays alive. An update
// lost in the shared count would show as a wrong answer during the run or in one of the two checks
// after it.
TEST_F(ShellExt, CountsHoldUnderCreateAndReleaseFromManyThreads)
{
    // Keeps the count above zero for the whole run, so S_FALSE is the only right answer in each
    // thread, whatever the others are doing.
    Ref<IContextMenu> kept;
    ASSERT_EQ(create(IID_IContextMenu, kept), S_OK);
    constexpr int kThreads = 8, kCycles = 1000;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kCycles; ++i) {
                Ref<IShellExtInit> init;
                Ref<IContextMenu> menu;
                // The order matters: init.p may be used only after create has succeeded, and ||
                // stops at the first failure. Threads only count failures; the main thread asserts
                // once they are joined.
                if (create(IID_IShellExtInit, init) != S_OK ||
                    init.p->QueryInterface(IID_IContextMenu, menu.out()) != S_OK ||
                    handler->canUnloadNow() != S_FALSE)
                    ++failures;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    // Too many decrements would give S_OK here, while too few would still give S_FALSE after kept
    // is released.
    EXPECT_EQ(handler->canUnloadNow(), S_FALSE);
    kept.reset();
    EXPECT_EQ(handler->canUnloadNow(), S_OK);
}

TEST_F(ShellExt, MenuItemFollowsTheFlagsAndTheFindMenuText)
{
    Ref<IContextMenu> menu;
    ASSERT_EQ(create(IID_IContextMenu, menu), S_OK);
    struct Case
    {
        UINT flags;
        bool shown;
    };
    // CMF_DEFAULTONLY alone hides the item, but together with CMF_EXPLORE it does not. 0x0100 lies
    // above the four low bits and so acts like CMF_NORMAL.
    const Case cases[] = {
        {CMF_NORMAL, true},       {CMF_VERBSONLY, true},
        {CMF_EXPLORE, true},      {CMF_DEFAULTONLY | CMF_EXPLORE, true},
        {CMF_DEFAULTONLY, false}, {CMF_NOVERBS, false},
        {0x0100, true}, // flags above the low four do not count
    };
    for (const Case& c : cases) {
        Menu m;
        InsertMenuA(&m, 0, MF_STRING, 1, "Open");
        InsertMenuA(&m, 1, MF_STRING, 2, "Delete");
        // Inserts at position 1 between Open and Delete, with 100 as the first free id. The two
        // items become four: Open, a separator, the command with id 100, Delete.
        const HRESULT hr = menu.p->QueryContextMenu(&m, 1, 100, 200, c.flags);
        if (!c.shown) {
            EXPECT_EQ(hr, MenuItemsAdded(0)) << c.flags;
            EXPECT_EQ(m.items.size(), 2u);
            continue;
        }
        // The result counts one command although two entries were inserted, as the separator takes
        // no id.
        EXPECT_EQ(hr, MenuItemsAdded(1)) << c.flags;
        // ASSERT rather than EXPECT, because the lines below index up to items[3].
        ASSERT_EQ(m.items.size(), 4u);
        EXPECT_TRUE(m.items[1].separator);
        EXPECT_EQ(m.items[2].id, 100u);
        EXPECT_EQ(m.items[2].text, "&Search or Replace...");
        EXPECT_EQ(m.items[3].text, "Delete");
    }

    struct Text
    {
        std::optional<registry::Value> value;
        std::string shown;
    };
    // The limit is 63 characters: a text of 63 is shown whole, one of 64 is replaced by the
    // built-in text rather than cut.
    const Text texts[] = {
        {registry::Value::string("Find &Text..."), "Find &Text..."},
        {registry::Value::string(""), "&Search or Replace..."},
        {registry::Value::dword(1), "&Search or Replace..."}, // another type counts as missing
        {registry::Value::string(std::string(63, 'x')), std::string(63, 'x')},
        {registry::Value::string(std::string(64, 'x')), "&Search or Replace..."}, // does not fit
    };
    // One handler serves all the cases and must show each new text, so the text has to be read at
    // each query and not kept from an earlier one.
    for (const Text& t : texts) {
        machine().setValue(kFindKey, "", *t.value);
        Menu m;
        ASSERT_EQ(menu.p->QueryContextMenu(&m, 0, 1, 2, CMF_NORMAL), MenuItemsAdded(1));
        // In an empty menu the separator is still put first, which places the command at index 1.
        EXPECT_EQ(m.items.at(1).text, t.shown);
    }
}

TEST_F(ShellExt, CommandStringAnswersByItsType)
{
    Ref<IContextMenu> menu;
    ASSERT_EQ(create(IID_IContextMenu, menu), S_OK);
    char a[64];
    char16_t w[64];
    auto help = [&](UINT size) {
        // A marker, so that a call returning S_OK without writing to the buffer is noticed.
        a[0] = '?';
        EXPECT_EQ(menu.p->GetCommandString(0, GCS_HELPTEXTA, nullptr, a, size), S_OK);
        return std::string(a);
    };
    EXPECT_EQ(help(sizeof a), "Search or Replace");
    // The menu has one command, at offset 0, so offset 1 is invalid.
    EXPECT_EQ(menu.p->GetCommandString(1, GCS_HELPTEXTA, nullptr, a, sizeof a), E_INVALIDARG);
    EXPECT_EQ(menu.p->GetCommandString(0, GCS_VALIDATEA, nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(menu.p->GetCommandString(0, GCS_VERBA, nullptr, a, sizeof a), S_OK);
    EXPECT_STREQ(a, "SearchOrReplace");

    machine().setString(kFindKey, "", "Find &Text...");
    // The help text comes from the menu text without its ampersand and trailing dots: "Find
    // &Text..." gives "Find Text".
    EXPECT_EQ(help(sizeof a), "Find Text");
    // The size includes the terminating null, so 5 leaves room for the four letters of "Find".
    EXPECT_EQ(help(5), "Find");
    // For the wide form the size counts char16_t units, not bytes: 64 is the length of w.
    ASSERT_EQ(menu.p->GetCommandString(0, GCS_HELPTEXTW, nullptr, reinterpret_cast<char*>(w), 64), S_OK);
    EXPECT_EQ(std::u16string(w), u"Find Text");

    // The literals are split after \x9F because the e that follows is a hex digit and would be
    // read as part of the escape.
    machine().setString(kFindKey, "",
                        "Gr\xC3\xB6\xC3\x9F"
                        "e & Weite...");
    // Only the ampersand is dropped, so the spaces on either side of it both remain.
    EXPECT_EQ(help(sizeof a), "Gr\xC3\xB6\xC3\x9F"
                              "e  Weite");
    // Size 4 leaves three bytes. "Gr" takes two and the next letter needs two more, so the text
    // ends before it instead of after its first byte.
    EXPECT_EQ(help(4), "Gr"); // never half a character
    // Five units hold four letters and the null. The same four letters would take six bytes in
    // UTF-8.
    ASSERT_EQ(menu.p->GetCommandString(0, GCS_HELPTEXTW, nullptr, reinterpret_cast<char*>(w), 5), S_OK);
    EXPECT_EQ(std::u16string(w), u"Größ");
}

TEST_F(ShellExt, OneItemGoesOnTheCommandLineWithTheSavedFlags)
{
    spit(sel("Data/a.txt"), "x");
    spit(sel("my notes größe.txt"), "x");
    spit(sel("plain.txt"), "x");
    using Flags = std::map<std::string, registry::Value>;
    struct Case
    {
        std::string item;
        Flags flags;
        std::string text; // the parameters as the handler builds them
    };
    const Case cases[] = {
        {sel("Data"), {}, "/d  /p\"" + sel("Data/*.*") + "\""},
        {sel("Data") + "/", {}, "/d  /p\"" + sel("Data/*.*") + "\""},
        {"/", {}, "/d  /p\"/*.*\""},
        {sel("plain.txt"), {}, " /p\"" + sel("plain.txt") + "\""},
        {sel("my notes größe.txt"), {}, " /p\"" + sel("my notes größe.txt") + "\""},
        {sel("plain.txt"),
         {{"Case_sensitive", registry::Value::dword(0)}},
         "/i  /p\"" + sel("plain.txt") + "\""},
        {sel("plain.txt"),
         {{"Case_sensitive", registry::Value::dword(1)}},
         " /p\"" + sel("plain.txt") + "\""},
        {sel("plain.txt"),
         {{"Case_sensitive", registry::Value::string("0")}}, // another type counts as missing
         " /p\"" + sel("plain.txt") + "\""},
        {sel("Data"),
         {{"Case_sensitive", registry::Value::dword(0)},
          {"Whole Word", registry::Value::dword(1)},
          {"Regular Expression", registry::Value::dword(7)},
          {"Ignore Whitespace", registry::Value::dword(1)}},
         "/d /i /w /x /h  /p\"" + sel("Data/*.*") + "\""},
        {sel("plain.txt"),
         {{"Whole Word", registry::Value::dword(0)}, {"Regular Expression", registry::Value::dword(0)}},
         " /p\"" + sel("plain.txt") + "\""},
        // A name the file manager gives that does not exist (any more) is still passed, as a file.
        {sel("gone.txt"), {}, " /p\"" + sel("gone.txt") + "\""},
    };
    for (const Case& c : cases) {
        // Clears the flags of the case before, since a case lists only the values it sets.
        user().removeKey(kFlags);
        for (const auto& [name, value] : c.flags)
            user().setValue(kFlags, name, value);
        EXPECT_EQ(invoke({c.item}), started(lib(), c.text)) << c.item;
    }
    // None of the single items above may take the route through a script, not even the one that no
    // longer exists.
    EXPECT_FALSE(fs::exists(root / "work/EXPLORER.QVS"));
}

// Covers the selections that go through a script file: several items, or one whose name holds a
// quote, a backslash or a tab. The program then gets /c with the script's path instead of /p with
// the item.
TEST_F(ShellExt, OtherSelectionsGoThroughThePathScriptWrittenWhenTheCommandIsChosen)
{
    spit(sel("a.txt"), "x");
    spit(sel("b c.txt"), "x");
    spit(sel("Sub/d.txt"), "x");
    spit(sel("say \"hi\".txt"), "x");
    spit(sel("back\\slash.txt"), "x");
    spit(sel("line\nbreak.txt"), "x");
    spit(sel("tab\there.txt"), "x");
    const std::string script = (root / "work/EXPLORER.QVS").string();
    // Script lines end in CR LF, and the whole file is compared byte for byte, so the order of the
    // paths counts too.
    const std::string head = "[Script for Tolvane]\r\n", end = "[End of Tolvane Script]\r\n";
    auto path = [](const std::string& line) { return "[Path]\r\n" + line + "\r\n"; };
    struct Case
    {
        Args items;
        std::string text;
        std::string script;
    };
    // One folder among the items is enough for /d. With several items a missing file is left out,
    // unlike a single missing item, which is passed on as it is. A name with a line break is left
    // out too, as each path takes one line; the one path that remains still goes through the
    // script.
    const Case cases[] = {
        {{sel("a.txt"), sel("b c.txt")},
         " /c\"" + script + "\"",
         head + path(sel("a.txt")) + path(sel("b c.txt")) + end},
        {{sel("a.txt"), sel("Sub")},
         "/d  /c\"" + script + "\"",
         head + path(sel("a.txt")) + path(sel("Sub/*.*")) + end},
        {{sel("a.txt"), sel("missing.txt")}, " /c\"" + script + "\"", head + path(sel("a.txt")) + end},
        // One item whose path the command line cannot carry as it is.
        {{sel("say \"hi\".txt")}, " /c\"" + script + "\"", head + path(sel("say \"hi\".txt")) + end},
        {{sel("back\\slash.txt")}, " /c\"" + script + "\"", head + path(sel("back\\slash.txt")) + end},
        {{sel("tab\there.txt")}, " /c\"" + script + "\"", head + path(sel("tab\there.txt")) + end},
        {{sel("line\nbreak.txt"), sel("a.txt")}, " /c\"" + script + "\"", head + path(sel("a.txt")) + end},
    };
    for (const Case& c : cases) {
        // Removed for each case, so that the checks below cannot be met by the script of the case
        // before.
        fs::remove(script);
        // Offering the command writes nothing yet.
        std::string text;
        // With false the host only offers the command, and the script must not exist yet; invoke
        // passes true and chooses it.
        ASSERT_EQ(handler->run(c.items, false, &text), S_OK);
        EXPECT_FALSE(fs::exists(script));
        EXPECT_EQ(invoke(c.items), started(lib(), c.text)) << c.items[0];
        // Read only after the program's record has been seen; the script has to be complete before
        // the program starts.
        EXPECT_EQ(slurp(script), c.script) << c.items[0];
    }
}

// Two live handlers get different files, then the first one gets two failing calls. The program
// must still start with the first handler's own file, so the selection belongs to the object and a
// failed Initialize leaves it alone.
TEST_F(ShellExt, EachHandlerKeepsItsOwnSelection)
{
    spit(sel("first.txt"), "x");
    spit(sel("second.txt"), "x");
    Ref<IShellExtInit> one, two;
    ASSERT_EQ(create(IID_IShellExtInit, one), S_OK);
    ASSERT_EQ(create(IID_IShellExtInit, two), S_OK);
    Ref<FileListDataObject> d1, d2, none;
    d1.p = new FileListDataObject({sel("first.txt")});
    d2.p = new FileListDataObject({sel("second.txt")});
    none.p = new FileListDataObject({sel("second.txt")}, false);
    ASSERT_EQ(one.p->Initialize(nullptr, d1.p, nullptr), S_OK);
    ASSERT_EQ(two.p->Initialize(nullptr, d2.p, nullptr), S_OK);
    // Neither a missing data object nor one without a file list changes what a handler holds.
    EXPECT_TRUE(FAILED(one.p->Initialize(nullptr, nullptr, nullptr)));
    EXPECT_EQ(one.p->Initialize(nullptr, none.p, nullptr), E_FAIL);

    Ref<IContextMenu> menu;
    ASSERT_EQ(one.p->QueryInterface(IID_IContextMenu, menu.out()), S_OK);
    CMINVOKECOMMANDINFO info{};
    info.cbSize = sizeof info;
    // A verb may be a command offset packed into the pointer; 0 is this menu's only command. No
    // QueryContextMenu call comes first, so invoking must not depend on one.
    info.lpVerb = MAKEINTRESOURCEA(0);
    fs::remove(root / "record");
    ASSERT_EQ(menu.p->InvokeCommand(&info), S_OK);
    EXPECT_EQ(waitForStart(), started(lib(), " /p\"" + sel("first.txt") + "\""));
}

TEST_F(ShellExt, OnlyTheCommandItselfStartsTheProgram)
{
    spit(sel("a.txt"), "x");
    Ref<IShellExtInit> init;
    ASSERT_EQ(create(IID_IShellExtInit, init), S_OK);
    Ref<FileListDataObject> data;
    data.p = new FileListDataObject({sel("a.txt")});
    ASSERT_EQ(init.p->Initialize(nullptr, data.p, nullptr), S_OK);
    Ref<IContextMenu> menu;
    ASSERT_EQ(init.p->QueryInterface(IID_IContextMenu, menu.out()), S_OK);
    fs::remove(root / "record");
    // A verb given by name is refused like the offsets 1 and 7, which lie past the only command.
    for (const char* verb : {"open", MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(7)}) {
        CMINVOKECOMMANDINFO info{};
        info.cbSize = sizeof info;
        info.lpVerb = verb;
        EXPECT_EQ(menu.p->InvokeCommand(&info), E_INVALIDARG);
    }
    EXPECT_EQ(menu.p->InvokeCommand(nullptr), E_INVALIDARG);
    // One wait covers all the refused calls, as any of them would have left the record. It is
    // short because a passing run has to sit it out in full.
    EXPECT_EQ(waitForStart(std::chrono::milliseconds(300)), Args{});
}

TEST_F(ShellExt, FromTheFindMenuTheProgramStartsWithAnEmptyCommandLine)
{
    // Needs XDG_DATA_HOME to be set in the test's environment, since a path cannot be built from a
    // null pointer.
    const fs::path startMenu = fs::path(std::getenv("XDG_DATA_HOME")) / "applications";
    fs::create_directories(startMenu);
    // This value would add /i to any other start, so a bare program path shows that the flags are
    // left out as well.
    user().setDword(kFlags, "Case_sensitive", 0);
    EXPECT_EQ(invoke({startMenu.string()}), Args{lib()});
    // The folder must be recognised with a trailing slash too.
    EXPECT_EQ(invoke({startMenu.string() + "/"}), Args{lib()});
}

TEST_F(ShellExt, InstallPathIsUsedOnlyWhenItGivesAProtectedProgram)
{
    spit(sel("a.txt"), "x");
    const std::string alt = (root / "alt/QV32").string();
    spit(root / "writable/QV32", "#!/bin/sh\n");
    fs::permissions(root / "writable", fs::perms(0755));
    // The folder is kept at 0755, so the group's write permission on the program itself is the
    // only reason left to refuse it.
    fs::permissions(root / "writable/QV32", fs::perms(0775));
    struct Case
    {
        std::optional<registry::Value> userValue, machineValue;
        std::string program;
    };
    // A usable string in the user's store wins over the machine's; a user value of another type
    // falls through to the machine's. A relative path, a folder without the program or a program
    // others can write to leads back to the copy beside the library.
    const Case cases[] = {
        {registry::Value::string((root / "alt").string()), {}, alt},
        {registry::Value::string((root / "alt").string() + "/"), {}, alt},
        {{}, registry::Value::string((root / "alt").string()), alt}, // as installation writes it
        {registry::Value::string((root / "alt").string()), registry::Value::string("/nowhere"), alt},
        {registry::Value::dword(1), registry::Value::string((root / "alt").string()), alt},
        {registry::Value::string("alt"), {}, lib()},                        // relative
        {registry::Value::string((root / "nowhere").string()), {}, lib()},  // no program there
        {registry::Value::string((root / "writable").string()), {}, lib()}, // others could replace it
        {{}, {}, lib()},
    };
    for (const Case& c : cases) {
        // Both stores are cleared, since an empty optional in a case stands for a value that is
        // not there.
        user().removeKey(kFlags);
        machine().removeKey(kFlags);
        if (c.userValue)
            user().setValue(kFlags, "Install Path", *c.userValue);
        if (c.machineValue)
            machine().setValue(kFlags, "Install Path", *c.machineValue);
        const Args got = invoke({sel("a.txt")});
        // Stops the test if nothing started, because got[0] must not be read from an empty list.
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got[0], c.program);
    }
}

TEST_F(ShellExt, ScriptGoesToTheWorkPathElseBesideTheLibrary)
{
    spit(sel("a.txt"), "x");
    spit(sel("b.txt"), "x");
    const Args two{sel("a.txt"), sel("b.txt")};

    const std::string deep = (root / "work/not/yet").string();
    // The trailing slash must not be doubled: the expected script path has a single one before
    // EXPLORER.QVS.
    user().setString(kSettings, "Work Path", deep + "/");
    EXPECT_EQ(invoke(two), started(lib(), " /c\"" + deep + "/EXPLORER.QVS\""));
    EXPECT_TRUE(fs::is_regular_file(deep + "/EXPLORER.QVS")); // the missing folder was made

    // Replaces the string that SetUp stored, so the script has to go to the library's own folder.
    // SetUp removes it from there before the next test.
    user().setDword(kSettings, "Work Path", 1); // not a string: as if unset
    EXPECT_EQ(invoke(two), started(lib(), " /c\"" + (root / "lib/EXPLORER.QVS").string() + "\""));
    EXPECT_TRUE(fs::is_regular_file(root / "lib/EXPLORER.QVS"));
}
