// The raravoz-index command line: options, folders, messages and exit status.
#include "cli/index_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "cli/command_line.h"
#include "cli/option_values.h"
#include "cli/thumbnail_step.h"
#include "core/folder_tree.h"
#include "core/number_text.h"
#include "core/page_error.h"
#include "core/page_writer.h"
#include "core/quoted_name.h"
#include "raravoz/maker.h"

#ifdef _WIN32
#include "cli/windows_console.h"
#include "core/windows_paths.h"
#endif

namespace raravoz {

namespace {

constexpr const char* kProgram = "raravoz-index";
constexpr const char* kPrefix = "raravoz-index: ";

// --help: the usage, every option, and what the exit status says.
std::string Help(const CLI::App& app) {
    const std::string failed = ThumbnailsAvailable()
                                   ? "  1  a folder failed (the other folders are still written), "
                                     "or a picture\n"
                                     "     got no thumbnail (its page is still written); each "
                                     "failure is one\n"
                                     "     line on standard error\n"
                                   : "  1  a folder failed (the other folders are still written); "
                                     "each failure is\n"
                                     "     one line on standard error\n";
    return HelpText(app,
                    "Usage: raravoz-index [OPTIONS] FOLDER...\n"
                    "Write raravoz.htm, a web page of the pictures, into each FOLDER.\n",
                    "An option given twice takes its last value.\n"
                    "\n"
                    "Exit status:\n"
                    "  0  every page was written\n" +
                        failed + "  2  the command line is wrong\n");
}

// One side of --size: 0 would hide every picture, so it is refused.
std::int16_t SizeSide(const std::string& text, const std::string& what, const char* noun) {
    const std::int16_t side = NumberOption(text, what, INT16_MIN, INT16_MAX);
    if (side == 0) {
        throw CLI::ValidationError(what + " must not be 0: the pictures would be 0 pixels " + noun);
    }
    return side;
}

// The words of the message when folder does not exist and is a number that came right after
// a -t standing alone: the user most likely meant it as the thumbnail size.
std::string ThumbnailSizeHint(const CommandLineWords& words, const std::string& folder,
                              const std::string& absolute) {
    if (folder.empty() || folder.find_first_not_of("0123456789") != std::string::npos ||
        std::find(words.afterOptionalArgument.begin(), words.afterOptionalArgument.end(), folder) ==
            words.afterOptionalArgument.end()) {
        return {};
    }
    std::error_code error;
    if (std::filesystem::symlink_status(PathFromText(absolute), error).type() !=
        std::filesystem::file_type::not_found) {
        return {};
    }
    return " (to set the thumbnail size, write -t" + folder + " or --thumbnails=" + folder + ")";
}

std::string ColorOption(const std::string& text, const std::string& what) {
    std::string color = ColorTextFromHex(text);
    if (color.empty()) {
        throw CLI::ValidationError(what + " must be six hexadecimal digits RRGGBB, not " +
                                   QuotedValue(text));
    }
    return color;
}

// The path made absolute against the current folder, "." and ".." removed lexically; links
// are not resolved, so the page shows the path as the user named it. On Windows it is what
// Windows itself makes of the path, UNC and "\\?\" paths included.
std::string AbsolutePath(const std::string& path) {
#ifdef _WIN32
    return FullPathText(path);
#else
    return TextFromPath(std::filesystem::absolute(PathFromText(path)).lexically_normal());
#endif
}

// Standard output that failed (a full disk, a closed pipe) fails the run: the first failure is
// reported once, with the system's reason when there is one.
class CheckedOutput {
  public:
    explicit CheckedOutput(std::ostream& out) : out_(out) {}

    // Flushes what was written; false (once reported to err) when the stream failed.
    bool Flush(std::ostream& err) {
        if (failed_) return false;
        errno = 0;
        out_.flush();
        if (out_) return true;
        std::string reason = errno != 0 ? ErrnoReason(errno) : std::string();
#ifdef _WIN32
        // Windows reports the failure of the console buffer's WriteFile, not in errno.
        if (const auto* console = dynamic_cast<const ConsoleBuffer*>(out_.rdbuf())) {
            if (console->Error() != 0) reason = WindowsReason(console->Error());
        }
#endif
        failed_ = true;
        err << kPrefix << "Cannot write to standard output"
            << (!reason.empty() ? ": " + reason : std::string()) << '\n';
        return false;
    }

  private:
    std::ostream& out_;
    bool failed_ = false;
};

}  // namespace

int RunIndexCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    return RunIndexCommand(argc, argv, out, err, PageMaker{});
}

int RunIndexCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                    const PageMaker& makePage) {
    // The help says what the program does (Help), so the app has no description of its own.
    CLI::App app{"", kProgram};
    app.set_help_flag("-h,--help", "show this help and exit");
    app.set_version_flag("--version", std::string("raravoz-index ") + kVersion,
                         "show the version and exit");
    // On Windows CLI11 would take "/pics" for an option; only "-" and "--" begin one.
    app.allow_windows_style_options(false);
    // An option given twice takes its last value, as in most programs.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);

    std::string columns = "4", border = "0", size, patterns;
    std::string backgroundColor, textColor, backgroundPicture;
    bool noCenter = false, showFilenames = false, verbose = false, recursive = false;
    std::vector<std::string> folders;
    std::string thumbnailSize, jobs;
    bool lazy = false;
    app.add_option("-c,--columns", columns, "images on each row (default 4, at least 1)")
        ->option_text("N");
    app.add_option("-b,--border", border, "table border width (default 0)")->option_text("N");
    app.add_option("-s,--size", size, "give every picture this height and width, e.g. 120x80")
        ->option_text("HxW");
    app.add_flag("--no-center", noCenter, "do not centre the table")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_flag("-n,--show-filenames", showFilenames, "write each file's name under its picture")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option("-p,--patterns", patterns,
                   "file patterns separated by \";\" (default \"*.gif;*.jpg;*.jpeg;*.bmp\")")
        ->option_text("LIST");
    app.add_option("--background-color", backgroundColor, "page background colour")
        ->option_text("RRGGBB");
    app.add_option("--text-color", textColor, "page text colour")->option_text("RRGGBB");
    app.add_option("--background-picture", backgroundPicture, "page background picture")
        ->option_text("PATH");
    // A build without thumbnails has no options for them: they are unknown options there.
    // SIZE is an optional argument, attached or absent (GnuArguments).
    if (ThumbnailsAvailable()) {
        app.add_option("-t,--thumbnails", thumbnailSize,
                       "show thumbnails of SIZE px (default 160) made in raravoz-thumbs/")
            ->expected(0, 1)
            ->default_str("160")
            ->option_text("[=SIZE]");
    }
    app.add_flag("--lazy", lazy,
                 "let the browser load each picture only when it scrolls into view");
    if (ThumbnailsAvailable()) {
        app.add_option("-j,--jobs", jobs,
                       "thumbnails and folders done at once (default: every core)")
            ->option_text("N");
    }
    app.add_flag("-r,--recursive", recursive,
                 "also write a page into every folder below FOLDER that holds pictures")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_flag("-v,--verbose", verbose,
                 "print one line per page written: its path and how many pictures")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // Not required() for CLI11: it would name a missing folder before an unknown option.
    app.add_option("FOLDER", folders, "a folder to write a page into")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);

    PageOptions options;
    ThumbnailSettings thumbnails;
    CheckedOutput output(out);
    CommandLineWords words;
    try {
        words = GnuArguments(app, argc, argv);
        std::vector<const char*> pointers;
        for (const std::string& argument : words.arguments) pointers.push_back(argument.c_str());
        app.parse(static_cast<int>(pointers.size()), pointers.data());
        if (folders.empty()) throw CLI::RequiredError("FOLDER");
        const bool available = ThumbnailsAvailable();
        thumbnails =
            ThumbnailOptions(available && app.count("--thumbnails") > 0, thumbnailSize, lazy,
                             available && app.count("--jobs") > 0, jobs, app.count("--size") > 0);
        options.nColumns = NumberOption(columns, "Images on each row", 1, INT16_MAX);
        // A negative border is no border to a browser, whatever the number.
        options.nBorder = NumberOption(border, "The border width", 0, INT16_MAX);
        if (app.count("--size") > 0) {
            const auto x = size.find_first_of("xX");
            if (x == std::string::npos) {
                throw CLI::ValidationError("The size must be HEIGHTxWIDTH, e.g. 120x80, not \"" +
                                           size + "\"");
            }
            options.nImageHeight = SizeSide(size.substr(0, x), "The picture height", "high");
            options.nImageWidth = SizeSide(size.substr(x + 1), "The picture width", "wide");
            options.bSpecifySize = kTrue;
        }
        if (app.count("--patterns") > 0) options.sFilePattern = patterns;
        if (app.count("--background-color") > 0) {
            options.sBackColor = ColorOption(backgroundColor, "The background colour");
        }
        if (app.count("--text-color") > 0) {
            options.sTextColor = ColorOption(textColor, "The text colour");
        }
        if (!backgroundPicture.empty()) options.sBackPicture = AbsolutePath(backgroundPicture);
        options.bCenterTable = noCenter ? kFalse : kTrue;
        options.bShowFilenames = showFilenames ? kTrue : kFalse;
    } catch (const CLI::CallForHelp&) {
        out << Help(app);
        return output.Flush(err) ? 0 : 1;
    } catch (const CLI::CallForVersion& e) {
        out << e.what() << '\n';
        return output.Flush(err) ? 0 : 1;
    } catch (const CLI::Error& e) {
        // CLI11's messages repeat what was typed: its control bytes must not reach the terminal,
        // and a line break in one cannot make it two lines.
        err << UsageErrorText(kProgram, TerminalSafe(e.what()));
        return 2;
    }

    int status = 0;
    ImageListing listing;
    WorkerPool pool(thumbnails.jobs);
    std::ostream* progress = ProgressTerminal(err);
    ThumbnailStep step(thumbnails, progress, &pool);
    // One line for each page written: its path, its pictures and its thumbnails.
    const auto pageLine = [&](const std::filesystem::path& page, std::size_t pictures,
                              const std::string& counts) {
        out << QuotedName(TextFromPath(page)) << ": " << pictures
            << (pictures == 1 ? " picture" : " pictures") << counts << '\n';
        if (!output.Flush(err)) status = 1;
    };
    for (const std::string& folder : folders) {
        std::string absolute;
        try {
            if (folder.empty()) throw PageError("A folder name is empty.");
            absolute = AbsolutePath(folder);
            // A stand-in for the page writer (tests, the fuzz target) is handed each folder as
            // it is, -r or not: only the program itself walks a tree and writes its pages.
            if (recursive && !makePage) {
                std::optional<ProgressLine> line;
                if (progress != nullptr) line.emplace(*progress, std::chrono::seconds(1));
                ThumbnailCount count;
                TreeSettings tree;
                tree.pool = &pool;
                tree.cells = step.TreeSource(options, count);
                tree.skip = step.Skip();
                tree.report = [&](const TreeFolder& done) {
                    if (line) line->Clear();
                    const ThumbnailStep::FolderNotes notes = step.TakeFolderNotes(done.folder);
                    if (!done.error.empty()) {
                        err << kPrefix << done.error << '\n';
                    } else if (verbose) {
                        pageLine(done.page, done.pictures, notes.counts);
                    }
                    for (const std::string& message : notes.messages) {
                        err << kPrefix << message << '\n';
                        status = 1;
                    }
                };
                if (line) {
                    tree.progress = [&](std::size_t done, std::size_t found) {
                        std::string counts =
                            "folders " + std::to_string(done) + " of " + std::to_string(found);
                        if (thumbnails.thumbnails) {
                            counts += ", thumbnails " + std::to_string(count.done.load()) + " of " +
                                      std::to_string(count.total.load());
                        }
                        line->ShowLine(counts);
                    };
                }
                const bool written = MakeTreePages(absolute, options, tree);
                if (line) line->Clear();
                if (!written) status = 1;
                continue;
            }
            const PageResult result = makePage
                                          ? makePage(absolute, options, listing)
                                          : MakePageWithCells(absolute, options, listing,
                                                              step.Source(options), step.Skip());
            if (verbose) pageLine(result.page, result.pictures, step.CountsText());
        } catch (const PageError& e) {
            err << kPrefix << e.what() << ThumbnailSizeHint(words, folder, absolute) << '\n';
            status = 1;
        } catch (const std::exception& e) {
            // Whatever the cause, the message names the folder (as typed, when even making it
            // absolute failed).
            err << kPrefix << "Cannot write the page into "
                << QuotedName(absolute.empty() ? folder : absolute) << ": " << FailureReason(e)
                << '\n';
            status = 1;
        }
        for (const std::string& message : step.TakeMessages()) {
            err << kPrefix << message << '\n';
            status = 1;
        }
    }
    return status;
}

}  // namespace raravoz
