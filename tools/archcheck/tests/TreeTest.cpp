// The project's own tree and build, held against docs/architecture.md. A failure names each include or
// link the table forbids; mend the include, or the table when the arrow is meant (see the document).
#include "tools/archcheck/ArchCheck.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& p)
{
    std::ifstream in(p);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

archcheck::Rules projectRules()
{
    return archcheck::ReadRules(readFile(fs::path(PROJECT_SOURCE_DIR) / "docs/architecture.md"));
}

} // namespace

TEST(ProjectTree, TheTableHoldsTogether)
{
    for (const archcheck::Finding& f : projectRules().problems)
        ADD_FAILURE() << archcheck::ToString(f);
}

TEST(ProjectTree, EveryIncludeFollowsTheTable)
{
    const archcheck::Rules rules = projectRules();
    for (const archcheck::Finding& f : archcheck::CheckIncludes(PROJECT_SOURCE_DIR, rules, ARCH_QT_HEADERS))
        ADD_FAILURE() << archcheck::ToString(f);

    // The walk reads the real files: with the search tool's windows allowed nothing, their includes show.
    archcheck::Rules none = rules;
    none.rows["searchtool/ui"].clear();
    EXPECT_FALSE(archcheck::CheckIncludes(PROJECT_SOURCE_DIR, none, ARCH_QT_HEADERS).empty());
}

TEST(ProjectTree, EveryLinkFollowsTheTable)
{
    const std::string links = readFile(ARCH_LINK_TABLE);
    ASSERT_NE(links.find("searchtool_engine\t"), std::string::npos) << "no link table at " << ARCH_LINK_TABLE;
    for (const archcheck::Finding& f : archcheck::CheckLinks(links, projectRules(), ARCH_LINK_TABLE))
        ADD_FAILURE() << archcheck::ToString(f);
}
