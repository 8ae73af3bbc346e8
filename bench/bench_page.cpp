// Cost of listing a folder and of writing its index page at 1,000, 10,000 and 100,000 files,
// 80% of them pictures. Items per second are files per second, so a linear cost shows as the
// same rate at every size; the fitted complexity is printed after each group.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "core/image_listing.h"
#include "core/natural_order.h"
#include "core/page_options.h"
#include "core/page_writer.h"

namespace fs = std::filesystem;

namespace {

// Folders of empty files, made once per size in a temporary folder and removed at exit.
class Folders {
  public:
    // After main has called Remove, root_ is empty and this does nothing; it matters when the
    // process ends through exit before that.
    ~Folders() { Remove(); }

    // The error_code overload keeps a file that cannot be deleted from throwing out of the
    // destructor. Emptying root_ makes a second call harmless. References handed out by Get die
    // here.
    void Remove() {
        std::error_code ignored;
        if (!root_.empty()) fs::remove_all(root_, ignored);
        root_.clear();
        folders_.clear();
    }

    // Makes the folder on the first request for a size, so callers ask for it before their timed
    // loop. The reference stays valid while other sizes are added, because a std::map does not
    // move its elements.
    const fs::path& Get(int files) {
        auto it = folders_.find(files);
        if (it != folders_.end()) return it->second;
        if (root_.empty()) {
            std::random_device seed;
            // The random number keeps the folders of separate runs apart.
            root_ = fs::temp_directory_path() / ("raravoz-bench-" + std::to_string(seed()));
            fs::create_directories(root_);
        }
        fs::path folder = root_ / std::to_string(files);
        fs::create_directory(folder);
        Fill(folder, files);
        // Entered only after Fill has returned, so a size whose creation threw is not remembered
        // as ready.
        return folders_.emplace(files, folder).first->second;
    }

  private:
    // Four pictures in five files, with extensions of mixed letter case; the rest are not.
    static void Fill(const fs::path& folder, int files) {
        static const char* const kPictures[] = {".JPG", ".jpg", ".gif", ".jpeg", ".BMP", ".Gif"};
        static const char* const kOthers[] = {".txt", ".MOV", ".png"};
        char name[64];
        // Counting from 1 gives exact shares: 1,000 files are 800 pictures and 200 others. For
        // example, 1 gives IMG_00001.jpg, 5 gives notes_00005.png and 6 gives IMG_00006.JPG.
        for (int i = 1; i <= files; ++i) {
            if (i % 5 != 0) {
                std::snprintf(name, sizeof name, "IMG_%05d%s", i, kPictures[i % 6]);
            } else {
                std::snprintf(name, sizeof name, "notes_%05d%s", i, kOthers[i % 3]);
            }
            // The unnamed stream creates the file and closes it at the end of the statement, so
            // only one is open at a time.
            std::ofstream(folder / name);
        }
    }

    fs::path root_;
    std::map<int, fs::path> folders_;
};

Folders& TheFolders() {
    static Folders folders;
    return folders;
}

std::string FolderString(const fs::path& folder) {
    return raravoz::TextFromPath(folder);
}

// One listing object serves all passes, so whatever it keeps between refreshes is part of the
// measured cost.
void BM_ListFolder(benchmark::State& state) {
    const int files = static_cast<int>(state.range(0));
    const fs::path& folder = TheFolders().Get(files);
    const raravoz::PageOptions options;
    raravoz::ImageListing listing;
    for (auto _ : state) {
        listing.Path(folder);
        listing.Pattern(options.sFilePattern);
        listing.Refresh();
        benchmark::DoNotOptimize(listing.ListCount());
    }
    state.counters["pictures"] = static_cast<double>(listing.ListCount());
    // Counts all files, not just the pictures, since the others have to be read and rejected too.
    state.SetItemsProcessed(state.iterations() * files);
    state.SetComplexityN(files);
}

// The folder is listed once, before the loop, so only rendering is timed.
void BM_RenderPage(benchmark::State& state, bool showFilenames) {
    const int files = static_cast<int>(state.range(0));
    const fs::path& folder = TheFolders().Get(files);
    raravoz::PageOptions options;
    options.bShowFilenames = showFilenames ? raravoz::kTrue : raravoz::kFalse;
    raravoz::ImageListing listing;
    listing.Path(folder);
    listing.Pattern(options.sFilePattern);
    listing.Refresh();
    const std::string folderText = raravoz::FolderText(FolderString(folder));
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string page = raravoz::RenderPage(folderText, options, listing.Names());
        // Each pass renders the same input, so the last page's size stands for all of them in the
        // byte rate.
        bytes = page.size();
        benchmark::DoNotOptimize(page.data());
    }
    state.SetItemsProcessed(state.iterations() * files);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
    state.SetComplexityN(files);
}

// The whole run of raravoz-index for one folder: listing, rendering and the atomic write.
void BM_MakePage(benchmark::State& state) {
    const int files = static_cast<int>(state.range(0));
    const std::string folder = FolderString(TheFolders().Get(files));
    const raravoz::PageOptions options;
    raravoz::ImageListing listing;
    for (auto _ : state) {
        raravoz::PageResult result = raravoz::MakePage(folder, options, listing);
        benchmark::DoNotOptimize(result.pictures);
    }
    state.SetItemsProcessed(state.iterations() * files);
    state.SetComplexityN(files);
}

// Sorting 100,000 names: camera names in ASCII, and accented, Greek and Cyrillic names that
// share long beginnings, so most comparisons go past the key heads to the full comparison.
std::vector<std::string> NamesToSort(bool accented) {
    static const char* const kAscii[] = {"IMG_%05d.JPG", "img_%05d.jpg", "DSC%05d.jpeg"};
    static const char* const kAccented[] = {"\xC3\x89t\xC3\xA9 \xC3\xA0 Z\xC3\xBCrich %05d.jpg",
                                            "\xC3\xA9t\xC3\xA9 \xC3\xA0 zurich %05d.JPG",
                                            // One name over two lines.
                                            ("\xCE\x8C\xCE\xBC\xCE\xB9\xCE\xBA\xCF\x81\xCE\xBF"
                                             "\xCE\xBD %05d.jpg"),
                                            "\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0 %05d.gif"};
    std::vector<std::string> names;
    char name[96];
    for (int i = 0; i < 100000; ++i) {
        const char* format = accented ? kAccented[i % 4] : kAscii[i % 3];
        std::snprintf(name, sizeof name, format, i);
        names.emplace_back(name);
    }
    std::shuffle(names.begin(), names.end(), std::mt19937(11));
    return names;
}

void BM_SortNames(benchmark::State& state, bool accented) {
    const std::vector<std::string> names = NamesToSort(accented);
    for (auto _ : state) {
        // Each pass needs its own unsorted copy, because the sort is given the vector to consume;
        // copying is kept off the clock. Freeing the sorted names at the end of the pass is timed.
        state.PauseTiming();
        std::vector<std::string> copy = names;
        state.ResumeTiming();
        std::vector<std::string> sorted = raravoz::SortNaturally(std::move(copy));
        benchmark::DoNotOptimize(sorted.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(names.size()));
}

// The range yields 1000, 10000 and 100000, which reach the function as state.range(0).
BENCHMARK(BM_ListFolder)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK_CAPTURE(BM_RenderPage, plain, false)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK_CAPTURE(BM_RenderPage, with_names, true)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
// Registered after the listing and rendering groups, which by default run first, because this one
// writes its page into the shared folders.
BENCHMARK(BM_MakePage)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK_CAPTURE(BM_SortNames, ascii, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SortNames, accented, true)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has already taken out the library's own flags, so what remains is a mistake; no
    // folder has been made yet.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    int status = 0;
    // Making the folders can throw. Catching it here lets the clean-up below run, which an
    // uncaught exception could skip.
    try {
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_page: %s\n", error.what());
        status = 1;
    }
    benchmark::Shutdown();
    TheFolders().Remove();
    return status;
}
