// quill reference OUTDIR [PROGID...]: writes the reference page of each control (every registered one
// when none is named) into OUTDIR as NAME.md, with index.md listing them. The build runs it to make the
// installed reference.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tools/quill/command.h"
#include "tools/quill/host/controls.h"
#include "tools/quill/reference_page.h"

namespace {

constexpr const char kUsage[] = "reference OUTDIR [PROGID...]";
constexpr const char kHelp[] =
    "Writes the reference of each control named (every control of the registry store when none is) into\n"
    "OUTDIR, one Markdown page per control (NAME.md) and index.md listing them: its identity, properties\n"
    "with their types and access, methods with their arguments (optional ones in brackets), events with\n"
    "their arguments, the enumerations it publishes, and the error numbers it reports with their\n"
    "messages. Everything comes from the controls' member tables.\n";

// The stream is truncated and closed explicitly, so a failed flush also shows in its state. On
// failure the path and strerror(errno) are printed and false is returned.
bool WriteFile(const std::filesystem::path &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (out)
        return true;
    std::fprintf(stderr, "quill reference: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
}

int RunReference(const quill::Args &args)
{
    if (args.empty())
        return quill::Usage({"reference", kUsage, RunReference});
    const std::filesystem::path folder = args[0];
    std::vector<std::string> progIds(args.begin() + 1, args.end());
    const bool everyControl = progIds.empty();
    // The descending sort puts "X.TimeClient.6" before "X.TimeClient": with the same prefix, the
    // longer string sorts greater.
    if (everyControl) {
        progIds = quill::RegisteredProgIds();
        // The versioned ProgID ("...TimeClient.6") before the version-independent one names the class.
        std::sort(progIds.begin(), progIds.end(), std::greater<>());
    }
    std::error_code error;
    // A failure here is ignored on purpose; it surfaces as a write error at the first page.
    std::filesystem::create_directories(folder, error);
    std::vector<quill::ControlPage> pages;
    int status = quill::kExitSuccess;
    // A control that cannot be created or rendered is reported and skipped, and the exit becomes a
    // failure while the rest go on. A page that cannot be written stops the run at once.
    for (const std::string &progId : progIds) {
        qs::automation::ComPtr<IDispatch> control;
        quill::ControlPage page;
        HRESULT hr = quill::CreateControl(progId, control.Out());
        if (SUCCEEDED(hr))
            hr = quill::WriteControlPage(control.get(), progId, &page);
        if (FAILED(hr)) {
            std::fprintf(stderr, "%s (%s)\n", quill::ErrorLine(hr, {}).c_str(), progId.c_str());
            status = quill::kExitFailure;
            continue;
        }
        // Two ProgIDs of one control give the same page name; only the first is written, the
        // versioned one when every control is listed.
        const bool written =
            std::any_of(pages.begin(), pages.end(), [&](const auto &p) { return p.name == page.name; });
        if (written)
            continue;
        if (!WriteFile(folder / (page.name + ".md"), page.text))
            return quill::kExitFailure;
        // The text is dropped once written, so the list kept for the index does not hold every
        // page's text.
        page.text.clear();
        pages.push_back(std::move(page));
    }
    // The index is ordered by page name, whatever order the ProgIDs came in.
    std::sort(pages.begin(), pages.end(), [](const auto &a, const auto &b) { return a.name < b.name; });
    if (!WriteFile(folder / "index.md", quill::WriteIndexPage(pages)))
        return quill::kExitFailure;
    // The index is written even when some controls failed; status then reports the failure.
    return status;
}

}  // namespace

QUILL_COMMAND(reference, kUsage, RunReference, kHelp);
