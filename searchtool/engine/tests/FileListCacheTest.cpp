/*
 * Remembers the result of one walk in the cache and then asks for it again with the same key, with
 * a changed mask, path or subfolder setting, and after a script named in the path has been saved
 * anew. A hit copies the remembered list into the caller's, which keeps its own stop flag, while a
 * miss leaves a fresh list empty. Remember empties the list it is given, so the run has to be
 * built again before it is remembered a second time.
 */
#include "searchtool/engine/walk/FileListCache.h"

#include "WalkTree.h"

#include <gtest/gtest.h>

using namespace searchtool;
using walktest::TempTree;

TEST(FileListCache, ReusedOnlyForTheSameKeyAndAnUnchangedScript)
{
    TempTree t{"cache"};
    t.file("a.txt");
    t.file("sub/b.txt");
    CFileListCache cache;
    CFileList run;
    int32_t stop = 0;
    run.SetStopFlag(&stop);
    run.Build(t.root(), "*.txt", true, nullptr);
    cache.Remember(run, "*.txt", t.root(), true);
    EXPECT_EQ(run.Count(), 0); // taken over
    EXPECT_EQ(cache.m_list.StopFlag(), nullptr);

    t.file("c.txt"); // a file made since is not seen while the cache is reused
    CFileList next;
    int32_t stop2 = 0;
    next.SetStopFlag(&stop2);
    ASSERT_TRUE(cache.CanReuse(next, "*.txt", t.root(), true));
    EXPECT_EQ(next.Count(), 2);
    EXPECT_EQ(next.StopFlag(), &stop2);
    EXPECT_EQ(next.Pool().Find(t.path("c.txt")), -1);
    CFileList again;
    EXPECT_TRUE(cache.CanReuse(again, "*.txt", t.root(), true)); // the cache keeps its own copy
    EXPECT_EQ(again.Count(), 2);

    // Paths are compared with case. The miss needs a lower-case letter at index 1; otherwise upper
    // would equal the root and hit.
    std::string upper = t.root();
    upper[1] = static_cast<char>(std::toupper(upper[1]));
    for (auto [mask, path, sub] : {std::tuple{"*.TXT", t.root(), true}, std::tuple{"*.txt", upper, true},
                                   std::tuple{"*.txt", t.root(), false}}) {
        CFileList l;
        EXPECT_FALSE(cache.CanReuse(l, mask, path, sub)) << mask << " " << path << " " << sub;
        EXPECT_EQ(l.Count(), 0);
    }

    // A script named by the path text: saving it anew makes the cache miss.
    t.file("s.qvs", "[Script for Tolvane]\r\n");
    const std::string scriptPath = "Use Script file: " + t.path("s.qvs");
    run.Build(t.root(), "*.txt", true, nullptr);
    cache.Remember(run, "*.txt", scriptPath, true);
    EXPECT_EQ(cache.m_scriptStatus.Name(), t.path("s.qvs"));
    EXPECT_TRUE(cache.CanReuse(next, "*.txt", scriptPath, true));
    // The new text is longer, so the two saves differ in size even if they get the same time
    // stamp.
    t.file("s.qvs", "[Script for Tolvane]\r\n[Path]\r\n");
    EXPECT_FALSE(cache.IsUnchanged());
    EXPECT_FALSE(cache.CanReuse(next, "*.txt", scriptPath, true));

    cache.Clear();
    EXPECT_EQ(cache.m_list.Count(), 0);
    EXPECT_TRUE(cache.m_strMask.empty() && cache.m_strPath.empty() && cache.m_scriptStatus.Name().empty());
    EXPECT_EQ(MatchScriptPrefix("Use Script file: "), 0u); // the prefix alone names no script
    EXPECT_EQ(MatchScriptPrefix("Use Script file: x"), 17u);
}
