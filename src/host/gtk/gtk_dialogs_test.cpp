/*
 * Checks the case-insensitive pattern builder by its exact output, and the filter builder by
 * asking GTK whether sample files pass it.
 */
#include "host/gtk/gobject_ptr.h"
#include "host/gtk/gtk_dialogs.h"
#include <gtest/gtest.h>

using namespace fenk;

TEST(AnyCasePattern, matches_each_letter_in_either_case)
{
    std::pair<std::string_view, std::string_view> const cases[] = {
        { "pdf", "*.[pP][dD][fF]" },
        { "PDF", "*.[pP][dD][fF]" },
        { "tar.gz", "*.[tT][aA][rR].[gG][zZ]" },
        { "7z", "*.7[zZ]" },
        { "*", "*" },
    };
    for (auto const& [extension, expected] : cases)
        EXPECT_EQ(any_case_pattern(extension), expected) << extension;
}

TEST(NewFileFilter, lets_pdfs_through_by_any_case_extension_or_by_type)
{
    // Sinking the floating reference gives GObjectPtr a real one to drop at the end.
    GObjectPtr<GtkFileFilter> filter { GTK_FILE_FILTER(
        g_object_ref_sink(new_file_filter({ "PDF", { "pdf" }, { "application/pdf" } }))) };
    EXPECT_STREQ(gtk_file_filter_get_name(filter.get()), "PDF");
    struct Case {
        char const* name;
        char const* mime_type;
        bool shown;
    };
    // "paper.pdf.txt" is hidden because the pattern must match the whole name, which has to end in
    // the extension.
    Case const cases[] = {
        { "paper.pdf", "application/octet-stream", true },
        { "SCAN.PDF", "application/octet-stream", true },
        { "Scan.Pdf", "application/octet-stream", true },
        { "download", "application/pdf", true },
        { "notes.txt", "text/plain", false },
        { "paper.pdf.txt", "text/plain", false },
    };
    for (auto const& c : cases) {
        GtkFileFilterInfo info {};
        // The filter gets both a name and a type, and a file passes if either its pattern or its
        // type matches.
        info.contains = static_cast<GtkFileFilterFlags>(GTK_FILE_FILTER_DISPLAY_NAME | GTK_FILE_FILTER_MIME_TYPE);
        info.display_name = c.name;
        info.mime_type = c.mime_type;
        EXPECT_EQ(gtk_file_filter_filter(filter.get(), &info) != FALSE, c.shown) << c.name;
    }
}
