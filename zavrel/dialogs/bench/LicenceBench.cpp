// LicenceBench.cpp — a licence agreement at the limit shown in the licence page's rich edit,
// against reading the same file. Ours: the file streamed in pieces with its text limit followed
// (RtfTextLimit) and the RTF set on a rich edit of a page window, as the licence page does it.
// Reference: the file read whole into a string the plain way. Both check the bytes they got.
// The licence is a real RTF document: a font and colour table, then paragraphs of text with the
// odd escape. Argument 0: a file of 400,000 characters (it cannot hold more text than that, so
// it is kept without being scanned); argument 1: 400,000 characters of text (a 410 KB file,
// scanned to the end to find where the limit falls).
#include "RichTextFile.h"

#include <zavrel/dialogs/DlgBase2.h>

#include "LicensePages.h"

#include <platform/HostPath.h>
#include <platform/PageModel.h>

#include "TempSystemRoot.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>

namespace {

namespace fs = std::filesystem;
using namespace platform::ui;

// Paragraphs of 100 characters of text (with their \par) until the text (textAtLimit) or the
// file reaches 400,000 characters.
std::string LicenceRtf(bool textAtLimit) {
    std::string rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Tahoma;}}"
                      "{\\colortbl ;\\red0\\green0\\blue0;}\\viewkind4\\uc1\\pard\\f0\\fs16 ";
    // 99 characters: the \'e9 escape is one.
    const std::string paragraph = "The licensee may install the software on machines it owns; caf\\'e9 "
                                  "terms apply to each copy made here.\\par\r\n";
    const std::size_t limit = DlgLicense::kMaxAgreementCharacters;
    if (textAtLimit) {
        for (std::size_t i = 0; i < limit / 100; ++i) rtf += paragraph;
    } else {
        while (rtf.size() + paragraph.size() + 1 <= limit) rtf += paragraph;
        rtf.append(limit - 1 - rtf.size(), 'x');
    }
    return rtf + "}";
}

class LicenceFile {
public:
    explicit LicenceFile(bool textAtLimit) : rtf_(LicenceRtf(textAtLimit)) {
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << rtf_;
    }
    const fs::path& path() const { return path_; }
    const std::string& rtf() const { return rtf_; }

private:
    testsupport::TempSystemRoot root_;
    fs::path path_ = root_.path() / "license_en.rtf";
    std::string rtf_;
};

void BM_ReadLicenceFile(benchmark::State& state) {
    LicenceFile licence(state.range(0) == 1);
    for (auto _ : state) {
        std::ifstream in(licence.path(), std::ios::binary);
        in.seekg(0, std::ios::end);
        std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
        in.seekg(0);
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!in || bytes.size() != licence.rtf().size()) state.SkipWithError("the file was not read");
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * licence.rtf().size()));
}
BENCHMARK(BM_ReadLicenceFile)->Arg(0)->Arg(1);

void BM_LicenceShownInRichEdit(benchmark::State& state) {
    LicenceFile licence(state.range(0) == 1);
    Dialog page(DialogTemplate{1, L"", kStylePopup, {0, 0, 331, 283}, L"Tahoma 8",
                               {{DlgLicense::kAgreementId, L"RichEdit20W",
                                 kStyleChild | kStyleVisible | kEditMultiLine | kEditReadOnly, L"",
                                 {12, 50, 306, 150}}}});
    if (!page.create() || page.item(DlgLicense::kAgreementId) == nullptr) {
        state.SkipWithError("no page window");
        return;
    }
    Control& box = *page.item(DlgLicense::kAgreementId);
    for (auto _ : state) {
        auto agreement = frollin::ReadRichTextFile(licence.path(), DlgLicense::kMaxAgreementCharacters);
        if (!agreement || agreement->size() != licence.rtf().size()) {
            state.SkipWithError("the licence was not read whole");
            break;
        }
        box.setRtf(std::move(*agreement));
    }
    if (box.rtf() != licence.rtf()) state.SkipWithError("the box does not hold the licence");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * licence.rtf().size()));
    (void)page.destroyWindow();
}
BENCHMARK(BM_LicenceShownInRichEdit)->Arg(0)->Arg(1);

}  // namespace
