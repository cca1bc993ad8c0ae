/*
 * Builds the four query texts that every result report starts from, by joining strings only, and
 * leaves them in the shared report run options. The output form is read from those options when
 * the function runs, so the on-screen flag must be set first, and a later change of the flag needs
 * a new call. Both halves of a form list their columns in the same order, because a SQL union
 * pairs columns by position and not by name.
 */
#include "linktest/reports/ResultReportSql.h"

#include "linktest/reports/ReportRunOptions.h"

#include <string>

namespace linktest {

namespace {

// The whole URL of a link number column, joined from its LongURL parts (the store writes empty
// parts as empty texts, never Null, so the join never turns Null).
std::string urlOf(const char* linkColumn)
{
    // The column named here belongs to the outer query, so the inner select is evaluated for each
    // row of it and gives that row's URL as one value.
    return std::string("(select [LongURL].[URLPart1] + [LongURL].[URLPart2] + [LongURL].[URLPart3] + "
                       "[LongURL].[URLPart4] + [LongURL].[URLPart5] + [LongURL].[URLName] from [LongURL] "
                       "where [LongURL].[LongNumber] = ") +
           linkColumn + ")";
}

// An inner join: a link occurrence whose target has no row in UniqueURL is neither counted nor
// listed.
const char kJoin[] =
    "from [UniqueURL] inner join [SiteTable] on [UniqueURL].[URLLink] = [SiteTable].[FullRefURLLink]";

} // namespace

void BuildResultReportSQL()
{
    ReportRunOptions& o = reportRunOptions();
    o.linkCountSelect = std::string("select sum([RefCount]) as MyCount ") + kJoin;
    o.problemCountSelect = "select sum([RefCount]) as MyCount from [MiscErrors]";
    if (!o.choices.onScreen) {
        o.linkSelect =
            "select " + urlOf("[SiteTable].[PageURLLink]") +
            " as [PageURL], [SiteTable].[PageTitle], [SiteTable].[ReferenceType], "
            "[SiteTable].[ReferenceURL], " +
            urlOf("[SiteTable].[FullRefURLLink]") +
            " as [FullRefURL], [SiteTable].[RefCount], [SiteTable].[FromBase], [SiteTable].[Tested], "
            "[UniqueURL].[ResultCode], [UniqueURL].[ResultType], [UniqueURL].[ResultMessage] " +
            kJoin;
        // MiscErrors is read without the join, so the columns it cannot supply are filled with
        // constants to keep the positions level with linkSelect.
        o.problemSelect = "select " + urlOf("[MiscErrors].[PageURLLink]") +
                          " as [PageURL], [MiscErrors].[PageTitle], [MiscErrors].[ReferenceType], "
                          "[MiscErrors].[ReferenceURL], \"\" as FullRefURL, [MiscErrors].[RefCount], "
                          "\"FALSE\" as FromBase, [MiscErrors].[Tested], [MiscErrors].[ResultCode], "
                          "[MiscErrors].[ResultType], [MiscErrors].[ResultMessage] from [MiscErrors]";
    } else {
        // The column aliases hold the spaced names of this form. ResultType and Tested are left
        // out of the columns, yet a selection clause can still test them, since a WHERE reads the
        // tables and not the output list.
        o.linkSelect =
            "select " + urlOf("[SiteTable].[PageURLLink]") +
            " as [Page URL], [SiteTable].[PageTitle] as [Page Title], [SiteTable].[ReferenceType] as "
            "[Ref Type], [SiteTable].[ReferenceURL] as [Ref in Page], " +
            urlOf("[SiteTable].[FullRefURLLink]") +
            " as [Expanded Reference], [UniqueURL].[ResultCode] as [Result Code], "
            "[UniqueURL].[ResultMessage] as [Message]" +
            kJoin;
        o.problemSelect =
            "select " + urlOf("[MiscErrors].[PageURLLink]") +
            " as [Page URL], [MiscErrors].[PageTitle] as [Page Title], [MiscErrors].[ReferenceType] "
            "as [Ref Type], [MiscErrors].[ReferenceURL] as [Ref in Page], \"\" as [Expanded "
            "Reference], [MiscErrors].[ResultCode] as [Result Code], [MiscErrors].[ResultMessage] "
            "as [Message]from [MiscErrors]";
    }
}

} // namespace linktest
