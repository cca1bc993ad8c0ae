#include "platform/com/Com.h"
#include "platform/com/ShellInterfaces.h"

#include <gtest/gtest.h>

using namespace com;

TEST(Guid, TextFormRoundTripsAndOnlyThatFormParses)
{
    constexpr auto g = parseGuid("{35b36282-F6A2-414f-ABE0-7825B51F63DE}");
    static_assert(g.has_value(), "a class id written as text is a constant");
    EXPECT_EQ(g->Data1, 0x35B36282u);
    EXPECT_EQ(g->Data4[0], 0xABu);
    EXPECT_EQ(g->Data4[7], 0xDEu);
    EXPECT_EQ(guidToString(*g), "{35B36282-F6A2-414F-ABE0-7825B51F63DE}");
    EXPECT_EQ(guidToString(IID_IContextMenu), "{000214E4-0000-0000-C000-000000000046}");
    for (const char* bad :
         {"", "35B36282-F6A2-414F-ABE0-7825B51F63DE", "{35B36282-F6A2-414F-ABE0-7825B51F63DG}",
          "{35B36282-F6A2-414F-ABE07825B51F63DE0}", "{35B36282-F6A2-414F-ABE0-7825B51F63DE}x"})
        EXPECT_FALSE(parseGuid(bad).has_value()) << bad;
    EXPECT_FALSE(IID_IShellExtInit == IID_IContextMenu);
}

TEST(FileList, DataObjectHandsOutItsPathsInAFreshMediumEachTime)
{
    auto* data = new FileListDataObject({"/a/one.txt", "/b/a much longer path with blanks"});
    FORMATETC fmt{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    ASSERT_EQ(data->GetData(&fmt, &medium), S_OK);
    auto drop = static_cast<HDROP>(medium.hGlobal);
    EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0), 2u);
    char small[6];
    EXPECT_EQ(DragQueryFileA(drop, 0, small, sizeof small), 10u); // the whole length, the copy cut
    EXPECT_STREQ(small, "/a/on");
    EXPECT_EQ(DragQueryPath(drop, 1), "/b/a much longer path with blanks");
    EXPECT_EQ(DragQueryFileA(drop, 2, small, sizeof small), 0u);
    ReleaseStgMedium(&medium);
    EXPECT_EQ(medium.hGlobal, nullptr);

    FORMATETC text{1, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    EXPECT_EQ(data->GetData(&text, &medium), DV_E_FORMATETC);
    IDataObject* again = nullptr;
    ASSERT_EQ(data->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(&again)), S_OK);
    EXPECT_EQ(again->Release(), 1u);
    EXPECT_EQ(data->Release(), 0u);

    auto* none = new FileListDataObject({"/x"}, false);
    EXPECT_EQ(none->GetData(&fmt, &medium), DV_E_FORMATETC);
    none->Release();
}

TEST(Menu, ItemsGoInByPositionAndPastTheEndAtTheEnd)
{
    Menu m;
    ASSERT_TRUE(InsertMenuA(&m, 0, MF_BYPOSITION | MF_STRING, 7, "Open"));
    ASSERT_TRUE(InsertMenuA(&m, 99, MF_BYPOSITION | MF_STRING, 8, "Last"));
    ASSERT_TRUE(InsertMenuA(&m, 1, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr));
    ASSERT_EQ(m.items.size(), 3u);
    EXPECT_EQ(m.items[0].text, "Open");
    EXPECT_TRUE(m.items[1].separator);
    EXPECT_EQ(m.items[2].id, 8u);
    EXPECT_FALSE(InsertMenuA(nullptr, 0, MF_STRING, 1, "x"));
}

TEST(Text, Utf8BecomesUtf16AndBadBytesBecomeReplacementCharacters)
{
    EXPECT_EQ(MultiByteToUtf16("Find Text"), u"Find Text");
    EXPECT_EQ(MultiByteToUtf16("Grüße € \xF0\x9F\x94\x8D"), u"Grüße € \U0001F50D");
    EXPECT_EQ(MultiByteToUtf16("a\xFF"
                               "b\xC3"),
              u"a\uFFFDb\uFFFD");
    EXPECT_EQ(MultiByteToUtf16("\xED\xA0\x80"),
              u"\uFFFD\uFFFD\uFFFD"); // an encoded surrogate is no character
}
