#include "platform/unzip/Extract.h"

#include "TestArchives.h"

#include <map>
#include <unistd.h>

using namespace testzip;
using unzip::ExtractResult;
using unzip::Hooks;
using unzip::Member;
using unzip::Options;
using unzip::Status;

namespace {

const std::time_t kMtime = 1614834368;

std::map<std::string, Status> statuses(const ExtractResult& r)
{
    std::map<std::string, Status> out;
    for (const unzip::MemberResult& m : r.members)
        out[m.name] = m.status;
    return out;
}

std::string makeArchive(const std::string& dir)
{
    writeFile(dir + "/src/top.txt", sampleText(5000), kMtime);
    writeFile(dir + "/src/folder/inner/deep.txt", "deep\n", kMtime);
    writeFile(dir + "/src/folder/name with blanks.txt", "blanks\n", kMtime);
    writeFile(dir + "/src/empty.txt", "", kMtime);
    zip(dir + "/src", "-r ../in.zip top.txt folder empty.txt");
    return dir + "/in.zip";
}

} // namespace

TEST(Extract, WritesMembersIntoTheirFoldersWithTheirTimes)
{
    std::string dir = scratch("basic");
    std::string out = dir + "/out/in.zip";
    ExtractResult r = unzip::extract(makeArchive(dir), out);
    ASSERT_EQ(r.error, unzip::ArchiveError::None);
    EXPECT_FALSE(r.folderError);
    EXPECT_EQ(r.count(Status::Extracted), 4u);
    EXPECT_EQ(r.count(Status::FolderEntry), 2u); // "folder/" and "folder/inner/" make nothing themselves
    EXPECT_EQ(r.bytesWritten, 5000u + 5 + 7);

    const std::map<std::string, std::string> files = {
        {"top.txt", sampleText(5000)},
        {"folder/inner/deep.txt", "deep\n"},
        {"folder/name with blanks.txt", "blanks\n"},
        {"empty.txt", ""},
    };
    for (const auto& [name, content] : files) {
        SCOPED_TRACE(name);
        std::string path = out + "/" + name;
        EXPECT_EQ(readFile(path), content);
        struct stat st
        {
        };
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_mtime, kMtime);
    }
    for (const unzip::MemberResult& m : r.members) {
        if (m.status == Status::Extracted) {
            EXPECT_EQ(m.path, out + "/" + m.name);
        }
    }

    // Again over the same folder: files are replaced, not refused.
    r = unzip::extract(dir + "/in.zip", out);
    EXPECT_EQ(r.count(Status::Extracted), 4u);

    // With folder entries made as folders.
    Options options;
    options.createFolderEntries = true;
    r = unzip::extract(dir + "/in.zip", dir + "/withfolders", {}, options);
    EXPECT_EQ(r.count(Status::Extracted), 6u);
}

TEST(Extract, HooksAreCalledInOrderAndSteerTheRun)
{
    std::string dir = scratch("hooks");
    std::string archive = makeArchive(dir);
    std::vector<std::string> calls;
    Hooks hooks;
    hooks.pump = [&] {
        calls.push_back("pump");
        return true;
    };
    hooks.select = [&](const Member& m) {
        calls.push_back("select " + m.name);
        return m.name == "top.txt" || m.name == "empty.txt";
    };
    std::size_t chunks = 0;
    hooks.write = [&](unzip::OutputFile& file, const std::uint8_t* data, std::size_t len) {
        ++chunks;
        EXPECT_EQ(file.path(), dir + "/sel/" + file.member().name);
        return file.write(data, len);
    };
    ExtractResult r = unzip::extract(archive, dir + "/sel", hooks);
    EXPECT_EQ(r.count(Status::Extracted), 2u);
    EXPECT_EQ(r.count(Status::NotSelected), 4u);
    ASSERT_EQ(calls.size(), 12u);
    EXPECT_EQ(calls[0], "pump");
    EXPECT_EQ(calls[1], "select top.txt");
    EXPECT_EQ(chunks, 1u); // 5,000 bytes in one chunk; the empty file gets none
    EXPECT_FALSE(exists(dir + "/sel/folder"));

    // A short write (a full disk) fails the member and removes its file.
    hooks.select = {};
    hooks.write = [](unzip::OutputFile& file, const std::uint8_t* data, std::size_t len) {
        return file.write(data, len > 3 ? len - 3 : len);
    };
    r = unzip::extract(archive, dir + "/short", hooks);
    EXPECT_EQ(statuses(r)["top.txt"], Status::WriteFailed);
    EXPECT_FALSE(exists(dir + "/short/top.txt"));
    EXPECT_EQ(statuses(r)["empty.txt"], Status::Extracted);

    // A pump that says stop ends the run: the member at hand and the rest are cancelled.
    int members = 0;
    hooks.write = {};
    hooks.pump = [&] { return ++members < 3; };
    r = unzip::extract(archive, dir + "/stopped", hooks);
    EXPECT_EQ(r.count(Status::Cancelled), r.members.size() - 2);
    ASSERT_GE(r.members.size(), 3u);
    EXPECT_EQ(r.members[2].status, Status::Cancelled);

    // A write hook that drops the data and reports it all taken leaves empty files.
    hooks.pump = {};
    hooks.write = [](unzip::OutputFile&, const std::uint8_t*, std::size_t len) { return len; };
    r = unzip::extract(archive, dir + "/dropped", hooks);
    EXPECT_EQ(r.count(Status::Extracted), 4u);
    EXPECT_EQ(readFile(dir + "/dropped/top.txt"), "");
}

TEST(Extract, HostileNamesAndLinksStayInside)
{
    std::string dir = scratch("hostile");
    std::string out = dir + "/a/b/out";
    std::vector<std::string> messages;
    Hooks hooks;
    hooks.message = [&](std::string_view text) {
        EXPECT_LE(text.size(), 8192u);
        messages.emplace_back(text);
    };
    ExtractResult r = unzip::extract(TEST_DATA_DIR "/hostile.zip", out, hooks);
    std::map<std::string, Status> s = statuses(r);
    const std::map<std::string, Status> expected = {
        {"../evil.txt", Status::UnsafeName},
        {"/abs.txt", Status::UnsafeName},
        {"a/../../up.txt", Status::UnsafeName},
        {"C:\\drive.txt", Status::UnsafeName},
        {"sub\\..\\..\\back.txt", Status::UnsafeName},
        {std::string("nul\0name.txt", 12), Status::UnsafeName},
        {"link", Status::SymbolicLink},
        {"good/./file.txt", Status::Extracted},
    };
    EXPECT_EQ(s, expected);
    EXPECT_EQ(readFile(out + "/good/file.txt"), "fine\n");
    for (const char* outside : {"/a/b/evil.txt", "/a/b/up.txt", "/a/up.txt", "/a/b/back.txt", "/a/back.txt"})
        EXPECT_FALSE(exists(dir + outside)) << outside;
    EXPECT_FALSE(exists(out + "/link"));
    EXPECT_FALSE(exists(out + "/nul"));
    EXPECT_EQ(messages.size(), 7u); // one line for each member not extracted
    EXPECT_NE(messages[0].find("../evil.txt"), std::string::npos);
}

TEST(Extract, ExistingLinksInTheFolderAreNotFollowed)
{
    std::string dir = scratch("links");
    writeFile(dir + "/src/sub/x.txt", "x\n");
    writeFile(dir + "/src/y.txt", "y\n");
    zip(dir + "/src", "-r ../in.zip sub y.txt");
    std::string out = dir + "/out";
    std::string outside = dir + "/outside";
    std::system(("mkdir -p '" + out + "' '" + outside + "'").c_str());
    writeFile(outside + "/y.txt", "keep\n");
    ASSERT_EQ(symlink(outside.c_str(), (out + "/sub").c_str()), 0);
    ASSERT_EQ(symlink((outside + "/y.txt").c_str(), (out + "/y.txt").c_str()), 0);
    ExtractResult r = unzip::extract(dir + "/in.zip", out);
    std::map<std::string, Status> s = statuses(r);
    EXPECT_EQ(s["sub/x.txt"], Status::CannotCreate);
    EXPECT_EQ(s["y.txt"], Status::CannotCreate);
    EXPECT_FALSE(exists(outside + "/x.txt"));
    EXPECT_EQ(readFile(outside + "/y.txt"), "keep\n");
}

TEST(Extract, EncryptedDamagedAndOversizedMembersLeaveNoFile)
{
    std::string dir = scratch("refused");
    writeFile(dir + "/src/secret.txt", "secret\n");
    writeFile(dir + "/src/bomb.bin", std::string(20 << 20, '\0'));
    writeFile(dir + "/src/crc.txt", sampleText(4000));
    writeFile(dir + "/src/fine.txt", "fine\n");
    zip(dir + "/src", "-P pass ../in.zip secret.txt");
    zip(dir + "/src", "-9 ../in.zip bomb.bin crc.txt fine.txt");

    // Break crc.txt's CRC; make a copy whose bomb says it is 1,000 bytes long.
    std::string archive = readFile(dir + "/in.zip");
    std::size_t crc = centralHeader(archive, "crc.txt");
    ASSERT_NE(crc, std::string::npos);
    archive[crc + 16] = char(archive[crc + 16] ^ 0x5a);
    writeFile(dir + "/bad.zip", archive);
    std::size_t bomb = centralHeader(archive, "bomb.bin");
    put32(archive, bomb + 24, 1000);
    writeFile(dir + "/lying.zip", archive);

    std::vector<std::string> asked;
    Hooks hooks;
    hooks.password = [&](const Member& m) -> std::optional<std::string> {
        asked.push_back(m.name);
        return std::nullopt;
    };
    Options options;
    options.maxTotalBytes = 1 << 20;
    ExtractResult r = unzip::extract(dir + "/bad.zip", dir + "/out", hooks, options);
    std::map<std::string, Status> s = statuses(r);
    EXPECT_EQ(s["secret.txt"], Status::Encrypted);
    EXPECT_EQ(asked, std::vector<std::string>{"secret.txt"});
    EXPECT_EQ(s["bomb.bin"], Status::SizeCapExceeded);
    EXPECT_EQ(s["crc.txt"], Status::BadCrc);
    EXPECT_EQ(s["fine.txt"], Status::Extracted);
    for (const char* name : {"secret.txt", "bomb.bin", "crc.txt"})
        EXPECT_FALSE(exists(dir + "/out/" + name)) << name;

    // A member whose data inflate past its stated size stops there and is removed.
    std::uint64_t most = 0;
    hooks.write = [&](unzip::OutputFile& file, const std::uint8_t* data, std::size_t len) {
        most += len;
        return file.write(data, len);
    };
    r = unzip::extract(dir + "/lying.zip", dir + "/out2", hooks, options);
    s = statuses(r);
    EXPECT_EQ(s["bomb.bin"], Status::SizeMismatch);
    EXPECT_LE(most, 1000u + 4000u);
    EXPECT_FALSE(exists(dir + "/out2/bomb.bin"));

    // The cap counts the whole archive: the second member that would pass it is refused.
    options.maxTotalBytes = 5000;
    hooks.write = {};
    writeFile(dir + "/src/two.txt", sampleText(3000));
    writeFile(dir + "/src/three.txt", sampleText(3000));
    zip(dir + "/src", "../cap.zip two.txt three.txt");
    r = unzip::extract(dir + "/cap.zip", dir + "/out3", hooks, options);
    s = statuses(r);
    EXPECT_EQ(s["two.txt"], Status::Extracted);
    EXPECT_EQ(s["three.txt"], Status::SizeCapExceeded);
}

TEST(Extract, MissingArchiveAndUnmakeableFolder)
{
    std::string dir = scratch("missing");
    ExtractResult r = unzip::extract(dir + "/nothing.zip", dir + "/out");
    EXPECT_EQ(r.error, unzip::ArchiveError::CannotOpen);
    EXPECT_TRUE(r.members.empty());
    EXPECT_FALSE(exists(dir + "/out"));

    writeFile(dir + "/file", "a file, not a folder\n");
    r = unzip::extract(TEST_DATA_DIR "/legacy.zip", dir + "/file/out");
    EXPECT_TRUE(r.folderError);
    EXPECT_TRUE(r.members.empty());
}

TEST(Extract, SafeRelativePath)
{
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"a.txt", "a.txt"},
        {"dir/sub/a.txt", "dir/sub/a.txt"},
        {"dir\\sub\\a.txt", "dir/sub/a.txt"},
        {"./a//b/./c", "a/b/c"},
        {"name with blanks.txt", "name with blanks.txt"},
        {"..a/b..", "..a/b.."},
        {"", ""},
        {"./", ""},
        {"..", std::nullopt},
        {"a/..", std::nullopt},
        {"a/../b", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"\\\\server\\share", std::nullopt},
        {"c:/x", std::nullopt},
        {"Z:x", std::nullopt},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(unzip::safeRelativePath(name), expected) << name;
    EXPECT_EQ(unzip::safeRelativePath(std::string_view("a\0b", 3)), std::nullopt);
}
