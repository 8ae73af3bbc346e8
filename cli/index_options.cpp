// raravoz-index's options as CLI11 parses them, their checks, and the help that lists them.
#include "cli/index_options.h"

#include <CLI/CLI.hpp>
#include <cstdint>

#include "cli/command_line.h"
#include "cli/option_values.h"
#include "core/number_text.h"
#include "raravoz/maker.h"

namespace raravoz {

namespace {

// One side of --size: 0 would hide every picture, so it is refused.
std::int16_t SizeSide(const std::string& text, const std::string& what, const char* noun) {
    const std::int16_t side = NumberOption(text, what, INT16_MIN, INT16_MAX);
    if (side == 0) {
        throw CLI::ValidationError(what + " must not be 0: the pictures would be 0 pixels " + noun);
    }
    return side;
}

std::string ColorOption(const std::string& text, const std::string& what) {
    std::string color = ColorTextFromHex(text);
    if (color.empty()) {
        throw CLI::ValidationError(what + " must be six hexadecimal digits RRGGBB, not " +
                                   QuotedValue(text));
    }
    return color;
}

}  // namespace

void AddIndexOptions(CLI::App& app, IndexArguments& arguments) {
    IndexArguments& a = arguments;
    app.set_help_flag("-h,--help", "show this help and exit");
    app.set_version_flag("--version", std::string("raravoz-index ") + kVersion,
                         "show the version and exit");
    // On Windows CLI11 would take "/pics" for an option; only "-" and "--" begin one.
    app.allow_windows_style_options(false);
    // An option given twice takes its last value, as in most programs.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);

    app.add_option("-c,--columns", a.columns, "images on each row (default 4, at least 1)")
        ->option_text("N");
    app.add_option("-b,--border", a.border, "table border width (default 0)")->option_text("N");
    app.add_option("-s,--size", a.size, "give every picture this height and width, e.g. 120x80")
        ->option_text("HxW");
    app.add_flag("--no-center", a.noCenter, "do not centre the table")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_flag("-n,--show-filenames", a.showFilenames, "write each file's name under its picture")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option("-p,--patterns", a.patterns,
                   "file patterns separated by \";\" (default \"*.gif;*.jpg;*.jpeg;*.bmp\")")
        ->option_text("LIST");
    app.add_option("--background-color", a.backgroundColor, "page background colour")
        ->option_text("RRGGBB");
    app.add_option("--text-color", a.textColor, "page text colour")->option_text("RRGGBB");
    app.add_option("--background-picture", a.backgroundPicture, "page background picture")
        ->option_text("PATH");
    // A build without thumbnails has no options for them: they are unknown options there.
    // SIZE is an optional argument, attached or absent (GnuArguments).
    if (ThumbnailsAvailable()) {
        app.add_option("-t,--thumbnails", a.thumbnailSize,
                       "show thumbnails of SIZE px (default 160) made in raravoz-thumbs/")
            ->expected(0, 1)
            ->default_str("160")
            ->option_text("[=SIZE]");
    }
    app.add_flag("--lazy", a.lazy,
                 "let the browser load each picture only when it scrolls into view");
    if (ThumbnailsAvailable()) {
        app.add_option("-j,--jobs", a.jobs,
                       "thumbnails and folders done at once (default: every core)")
            ->option_text("N");
    }
    AddPhotoPageOptions(app, a.photo);
    app.add_flag("-r,--recursive", a.recursive,
                 "also write a page into every folder below FOLDER that holds pictures")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_flag("-w,--watch", a.watch,
                 "after writing the pages, keep them current as pictures change, until "
                 "interrupted")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_flag("-v,--verbose", a.verbose,
                 "print one line per page: its path, how many pictures, and \"unchanged\" for "
                 "a page left as it was")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // Not required() for CLI11: it would name a missing folder before an unknown option.
    app.add_option("FOLDER", a.folders, "a folder to write a page into")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

IndexSettings CheckIndexOptions(const CLI::App& app, const IndexArguments& arguments) {
    const IndexArguments& a = arguments;
    if (a.folders.empty()) throw CLI::RequiredError("FOLDER");
    IndexSettings settings;
    settings.folders = a.folders;
    settings.recursive = a.recursive;
    settings.verbose = a.verbose;
    settings.watch = a.watch;
    const bool available = ThumbnailsAvailable();
    settings.thumbnails =
        ThumbnailOptions(available && app.count("--thumbnails") > 0, a.thumbnailSize, a.lazy,
                         available && app.count("--jobs") > 0, a.jobs, app.count("--size") > 0);
    PageOptions& options = settings.page;
    options.nColumns = NumberOption(a.columns, "Images on each row", 1, INT16_MAX);
    // A negative border is no border to a browser, whatever the number.
    options.nBorder = NumberOption(a.border, "The border width", 0, INT16_MAX);
    if (app.count("--size") > 0) {
        const auto x = a.size.find_first_of("xX");
        if (x == std::string::npos) {
            throw CLI::ValidationError("The size must be HEIGHTxWIDTH, e.g. 120x80, not \"" +
                                       a.size + "\"");
        }
        options.nImageHeight = SizeSide(a.size.substr(0, x), "The picture height", "high");
        options.nImageWidth = SizeSide(a.size.substr(x + 1), "The picture width", "wide");
        options.bSpecifySize = kTrue;
    }
    if (app.count("--patterns") > 0) options.sFilePattern = a.patterns;
    if (app.count("--background-color") > 0) {
        options.sBackColor = ColorOption(a.backgroundColor, "The background colour");
    }
    if (app.count("--text-color") > 0) {
        options.sTextColor = ColorOption(a.textColor, "The text colour");
    }
    if (!a.backgroundPicture.empty()) options.sBackPicture = AbsolutePath(a.backgroundPicture);
    options.bCenterTable = a.noCenter ? kFalse : kTrue;
    options.bShowFilenames = a.showFilenames ? kTrue : kFalse;
    ApplyPhotoPageOptions(app, a.photo, options);
    return settings;
}

std::string IndexHelp(const CLI::App& app) {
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

}  // namespace raravoz
