// The options dialog: its controls as placed, what it shows at opening, the enabling rules,
// the colour and picture choosers, and the commit on close.
#include "ui/form2.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QStringList>
#include <string>

#include "core/number_text.h"
#include "raravoz/maker.h"
#include "ui/widget_support.h"

namespace raravoz::ui {

const QString Form2::kCaption = QStringLiteral("Options:");

namespace {

constexpr int kClientWidth = 8085;  // twips
constexpr int kClientHeight = 5115;
constexpr int kIconPixels = 32;

QString Latin(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// A name in the possessive: "The Raravoz Project's", "Acme Tools'".
QString Possessive(const QString& name) {
    if (name.endsWith(QLatin1Char('s')) || name.endsWith(QLatin1Char('S')))
        return name + QLatin1Char('\'');
    return name + QStringLiteral("'s");
}

QString BackColorCaption(const std::string& color) {
    return QStringLiteral("Background Color (") + Latin(color) + QStringLiteral(")");
}
QString TextColorCaption(const std::string& color) {
    return QStringLiteral("Text Color (") + Latin(color) + QStringLiteral(")");
}

// The colour chooser's starting colour for a colour text: the colour itself in the platform
// layout (red in the lowest byte), white for "default".
std::uint32_t BgrFromColorText(const std::string& text) {
    bool ok = false;
    const uint rgb = text != kDefaultColor && IsColorText(text) ? Latin(text).toUInt(&ok, 16) : 0;
    if (!ok) return 0xFFFFFF;
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

QGroupBox* MakeFrame(QWidget* parent, const QString& caption, TwipsRect place) {
    auto* frame = new QGroupBox(caption, parent);
    frame->setGeometry(RectFromTwips(place));
    return frame;
}

QCheckBox* MakeCheck(QWidget* parent, const QString& caption, bool ticked, TwipsRect place) {
    auto* box = new QCheckBox(caption, parent);
    box->setChecked(ticked);
    box->setGeometry(RectFromTwips(place));
    return box;
}

QLineEdit* MakeText(QWidget* parent, const QString& text, bool enabled, TwipsRect place) {
    auto* box = new QLineEdit(text, parent);
    box->setEnabled(enabled);
    box->setGeometry(RectFromTwips(place));
    return box;
}

// Labels show their caption as plain text, wrapped within their box from the top.
QLabel* MakeLabel(QWidget* parent, const QString& caption, TwipsRect place,
                  Qt::Alignment horizontal = Qt::AlignLeft) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(caption);
    label->setWordWrap(true);
    label->setAlignment(horizontal | Qt::AlignTop);
    label->setGeometry(RectFromTwips(place));
    return label;
}

// Push buttons are never the dialog's default: Enter must not press them.
QPushButton* MakeButton(QWidget* parent, const QString& caption, bool enabled, TwipsRect place) {
    auto* button = new QPushButton(caption, parent);
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setEnabled(enabled);
    button->setGeometry(RectFromTwips(place));
    return button;
}

}  // namespace

std::vector<QFont> Form2::dialogFontChoices() {
    // The longest one-line captions ("images on each row", the About line) need a narrow
    // font; each of these fits every caption.
    std::vector<QFont> choices;
    auto add = [&choices](const char* family, int pixels) {
        QFont font{QString::fromLatin1(family)};
        font.setPixelSize(pixels);
        choices.push_back(font);
    };
    add("DejaVu Sans Condensed", 10);
    add("DejaVu Sans", 9);
    add("Arial", 10);
    return choices;
}

QFont Form2::dialogFont() {
    const std::vector<QFont> choices = dialogFontChoices();
    const QStringList installed = QFontDatabase::families();
    for (const QFont& font : choices) {
        if (installed.contains(font.family())) return font;
    }
    return choices.back();  // the system gives its nearest font in its place
}

Form2::Form2(PageOptions& options, Platform& platform, QWidget* parent)
    : QDialog(parent), options_(options), platform_(platform) {
    setWindowTitle(kCaption);
    // A fixed single border with the window menu and close box, but no minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setWindowIcon(ProgramIcon());  // the main window's icon
    setFont(dialogFont());
    setFixedSize(SizeFromTwips(kClientWidth, kClientHeight));
    setSizeGripEnabled(false);

    buildControls();
    nameControls();
    connectControls();
    setUpTabOrder();
    Form_Load();
    focusFirstControl();
}

void Form2::buildControls() {
    Frame1_[kImageDisplay] =
        MakeFrame(this, QStringLiteral("Image Display:"), {105, 210, 3900, 855});
    Frame1_[kFileTypes] =
        MakeFrame(this, QStringLiteral("Filetypes to include:"), {105, 1155, 3900, 1695});
    Frame1_[kPageOptions] =
        MakeFrame(this, QStringLiteral("Page Options:"), {105, 2940, 3900, 2010});
    Frame1_[kTableOptions] =
        MakeFrame(this, QStringLiteral("Table Options:"), {4095, 1155, 3900, 1695});
    Frame1_[kTableDimensions] =
        MakeFrame(this, QStringLiteral("Table Dimensions:"), {4095, 210, 3900, 855});
    Frame1_[kAbout] = MakeFrame(this, QStringLiteral("About:"), {4095, 2940, 3900, 2010});

    // Image Display. The box left of the "x" is the height, the one right of it the width.
    QWidget* frame = Frame1(kImageDisplay);
    Check1_ = MakeCheck(frame, QStringLiteral("Specify size..."), false, {315, 420, 1485, 225});
    Text1_[kHeight] = MakeText(frame, QStringLiteral("100"), false, {1890, 315, 645, 330});
    Label1_[kSizeCross] =
        MakeLabel(frame, QStringLiteral("x"), {2625, 420, 225, 225}, Qt::AlignHCenter);
    Text1_[kWidth] = MakeText(frame, QStringLiteral("100"), false, {2940, 315, 645, 330});

    // Filetypes to include.
    frame = Frame1(kFileTypes);
    Check2_[kGif] = MakeCheck(frame, QStringLiteral("GIF files"), true, {210, 420, 1275, 225});
    Check2_[kBitmap] =
        MakeCheck(frame, QStringLiteral("Bitmap files"), true, {2520, 420, 1275, 225});
    Check2_[kOther] = MakeCheck(frame, QStringLiteral("Other files"), false, {210, 735, 1275, 225});
    Check2_[kJpeg] = MakeCheck(frame, QStringLiteral("JPEG files"), true, {2520, 735, 1275, 225});
    Text2_ = MakeText(frame, QString(), false, {525, 1050, 1695, 330});

    // Page Options.
    frame = Frame1(kPageOptions);
    Command2_[kBackColor] = MakeButton(frame, QStringLiteral("?"), true, {210, 420, 225, 225});
    Label2_[kBackColor] = MakeLabel(frame, BackColorCaption(kDefaultColor), {525, 420, 3165, 225});
    Command2_[kTextColor] = MakeButton(frame, QStringLiteral("?"), true, {210, 735, 225, 225});
    Label2_[kTextColor] = MakeLabel(frame, TextColorCaption(kDefaultColor), {525, 735, 3165, 225});
    Check3_ = MakeCheck(frame, QStringLiteral("Background Picture"), false, {210, 1155, 1800, 330});
    Text3_ = MakeText(frame, QString(), false, {525, 1470, 2850, 330});
    Command1_ = MakeButton(frame, QStringLiteral("..."), false, {3360, 1470, 330, 330});

    // Table Options.
    frame = Frame1(kTableOptions);
    Check4_ = MakeCheck(frame, QStringLiteral("Border"), false, {315, 420, 1275, 225});
    Label1_[kBorderWidthCaption] =
        MakeLabel(frame, QStringLiteral("Width:"), {1995, 420, 645, 225});
    Text1_[kBorderWidth] = MakeText(frame, QStringLiteral("1"), false, {2625, 315, 645, 330});
    Check5_ = MakeCheck(frame, QStringLiteral("Center table on form"), true, {315, 840, 2955, 225});
    Check6_ = MakeCheck(frame, QStringLiteral("Show filenames"), false, {315, 1260, 3165, 225});

    // Table Dimensions.
    frame = Frame1(kTableDimensions);
    Label3_[kPlaceCaption] = MakeLabel(frame, QStringLiteral("Place "), {210, 420, 645, 225});
    Text1_[kColumns] = MakeText(frame, QStringLiteral("4"), true, {735, 315, 645, 330});
    Label3_[kRowCaption] =
        MakeLabel(frame, QStringLiteral("images on each row"), {1575, 420, 1485, 225});

    // About: the icon at its own size, the product line and, below it, the rights notice.
    frame = Frame1(kAbout);
    Image1_ = new QLabel(frame);
    Image1_->setGeometry(RectFromTwips({210, 315, 480, 480}));
    Image1_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image1_->setPixmap(RenderSvg(QStringLiteral(":/raravoz/icon.svg"),
                                 QSize(kIconPixels, kIconPixels), devicePixelRatioF()));
    const QString maker = QString::fromUtf8(kMaker);
    Label4_[kProductLine] = MakeLabel(
        frame,
        Possessive(maker) + QStringLiteral(" Raravoz Version ") + QString::fromLatin1(kVersion),
        {840, 315, 2955, 225});
    Label4_[kRightsNotice] = MakeLabel(frame,
                                       QStringLiteral("Copyright (C) ") + maker +
                                           QStringLiteral(". Free software under the MIT licence."),
                                       {840, 630, 2955, 675});
}

// Names for finding the controls from outside (tests, accessibility tools): the control's name
// and, in a control array, "_" and the index.
void Form2::nameControls() {
    const auto name = [](QWidget* control, const char* base, int index = -1) {
        if (control == nullptr) return;
        control->setObjectName(index < 0 ? QString::fromLatin1(base)
                                         : QStringLiteral("%1_%2").arg(base).arg(index));
    };
    for (int i = 0; i < static_cast<int>(Frame1_.size()); ++i) name(Frame1(i), "Frame1", i);
    for (int i = 0; i < static_cast<int>(Check2_.size()); ++i) name(Check2(i), "Check2", i);
    for (int i = 0; i < static_cast<int>(Text1_.size()); ++i) name(Text1_.at(i), "Text1", i);
    for (int i = 0; i < 2; ++i) {
        name(Label1(i), "Label1", i);
        name(Label2(i), "Label2", i);
        name(Label3(i), "Label3", i);
        name(Label4(i), "Label4", i);
        name(Command2(i), "Command2", i);
    }
    name(Check1_, "Check1");
    name(Check3_, "Check3");
    name(Check4_, "Check4");
    name(Check5_, "Check5");
    name(Check6_, "Check6");
    name(Text2_, "Text2");
    name(Text3_, "Text3");
    name(Command1_, "Command1");
    name(Image1_, "Image1");
}

// The enabling rules follow every change of a box's state, also one made by LoadOptions.
void Form2::connectControls() {
    connect(Check1_, &QCheckBox::toggled, this, [this] { Check1_Click(); });
    for (int i = 0; i < static_cast<int>(Check2_.size()); ++i) {
        const auto index = static_cast<std::int16_t>(i);
        connect(Check2(i), &QCheckBox::toggled, this, [this, index] { Check2_Click(index); });
    }
    connect(Check3_, &QCheckBox::toggled, this, [this] { Check3_Click(); });
    connect(Check4_, &QCheckBox::toggled, this, [this] { Check4_Click(); });
    connect(Command2(kBackColor), &QPushButton::clicked, this,
            [this] { Command2_Click(kBackColor); });
    connect(Command2(kTextColor), &QPushButton::clicked, this,
            [this] { Command2_Click(kTextColor); });
    connect(Command1_, &QPushButton::clicked, this, [this] { Command1_Click(); });
}

std::array<QWidget*, 18> Form2::focusOrder() const {
    return {Text1(kHeight),
            Text1(kWidth),
            Check1_,
            Check2(kOther),
            Check2(kBitmap),
            Check2(kJpeg),
            Check2(kGif),
            Text2_,
            Check3_,
            Text3_,
            Command1_,
            Command2(kBackColor),
            Command2(kTextColor),
            Check4_,
            Text1(kBorderWidth),
            Text1(kColumns),
            Check5_,
            Check6_};
}

void Form2::setUpTabOrder() {
    const auto order = focusOrder();
    for (std::size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

// At opening the first control of the focus order that is enabled has the focus, as if the
// user had tabbed to it.
void Form2::focusFirstControl() {
    for (QWidget* control : focusOrder()) {
        if (control->isEnabled()) {
            control->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

QLineEdit* Form2::Text1(int Index) const {
    QLineEdit* box = Text1_.at(static_cast<std::size_t>(Index));
    Q_ASSERT(box != nullptr);
    return box;
}

void Form2::Form_Load() {
    CentreOnScreen(*this);
    LoadOptions();
}

void Form2::LoadOptions() {
    if (options_.bSpecifySize != 0) Check1_->setChecked(true);
    Text1(kWidth)->setText(Latin(PlainNumberText(options_.nImageWidth)));
    Text1(kHeight)->setText(Latin(PlainNumberText(options_.nImageHeight)));
    if (!options_.sBackColor.empty())
        Label2(kBackColor)->setText(BackColorCaption(options_.sBackColor));
    if (!options_.sTextColor.empty())
        Label2(kTextColor)->setText(TextColorCaption(options_.sTextColor));
    if (!options_.sBackPicture.empty()) {
        Text3_->setText(WideText(options_.sBackPicture));
        Check3_->setChecked(true);
    }
    Text1(kColumns)->setText(Latin(PlainNumberText(options_.nColumns)));
    if (options_.nBorder != 0) {
        Check4_->setChecked(true);
        Text1(kBorderWidth)->setText(Latin(PlainNumberText(options_.nBorder)));
    }
    if (options_.bCenterTable == 0) Check5_->setChecked(false);
    if (options_.bShowFilenames != 0) Check6_->setChecked(true);
}

void Form2::Check1_Click() {
    const bool ticked = Check1_->isChecked();
    Text1(kHeight)->setEnabled(ticked);
    Text1(kWidth)->setEnabled(ticked);
}

void Form2::Check2_Click(std::int16_t Index) {
    if (Index == kOther) Text2_->setEnabled(Check2(kOther)->isChecked());
}

void Form2::Check3_Click() {
    const bool ticked = Check3_->isChecked();
    Text3_->setEnabled(ticked);
    Command1_->setEnabled(ticked);
}

void Form2::Check4_Click() {
    Text1(kBorderWidth)->setEnabled(Check4_->isChecked());
}

void Form2::Command2_Click(std::int16_t Index) {
    if (Index != kBackColor && Index != kTextColor) return;
    std::string& color = Index == kBackColor ? options_.sBackColor : options_.sTextColor;
    QLabel* caption = Label2(Index);
    const auto captionFor = Index == kBackColor ? &BackColorCaption : &TextColorCaption;
    // The chooser opens at the current colour, so looking at it and pressing OK keeps it. Any
    // failure, a cancelled choice included, sets the colour back to "default".
    try {
        platform_.dlg1.SetColor(BgrFromColorText(color));
        platform_.dlg1.ShowColor(this);
        color = ColorTextFromBgr(platform_.dlg1.Color());
        caption->setText(captionFor(color));
    } catch (...) {
        color = kDefaultColor;
        caption->setText(captionFor(color));
    }
}

void Form2::Command1_Click() {
    // A cancelled or failed choice leaves the path box as it was.
    try {
        platform_.dlg1.ShowOpen(this);
        Text3_->setText(platform_.dlg1.FileName());
    } catch (...) {
    }
}

std::optional<std::int16_t> Form2::readNumber(QLineEdit* box, const QString& name, std::int16_t min,
                                              std::int16_t max) {
    const std::optional<std::int16_t> value = ParseNumberText(box->text().toStdString(), min, max);
    if (value) return value;
    platform_.warnings.Warn(
        this, windowTitle(),
        QStringLiteral("%1 must be a whole number from %2 to %3.").arg(name).arg(min).arg(max));
    box->setFocus(Qt::OtherFocusReason);
    box->selectAll();
    return std::nullopt;
}

bool Form2::Form_QueryUnload() {
    // Every number the commit reads is checked first, so the options change whole or not at
    // all. Boxes whose check box is unticked are neither read nor checked.
    std::int16_t height = 0;
    std::int16_t width = 0;
    if (Check1_->isChecked()) {
        const auto h = readNumber(Text1(kHeight), QStringLiteral("Height"), INT16_MIN, INT16_MAX);
        if (!h) return false;
        const auto w = readNumber(Text1(kWidth), QStringLiteral("Width"), INT16_MIN, INT16_MAX);
        if (!w) return false;
        height = *h;
        width = *w;
    }
    const auto columns =
        readNumber(Text1(kColumns), QStringLiteral("Images on each row"), 1, INT16_MAX);
    if (!columns) return false;
    std::int16_t border = 0;
    if (Check4_->isChecked()) {
        const auto b =
            readNumber(Text1(kBorderWidth), QStringLiteral("Border width"), INT16_MIN, INT16_MAX);
        if (!b) return false;
        border = *b;
    }

    const bool specifySize = Check1_->isChecked();
    options_.nImageHeight = height;
    options_.nImageWidth = width;
    options_.bSpecifySize = specifySize ? kTrue : kFalse;

    QString pattern;
    if (Check2(kOther)->isChecked()) pattern = TrimSpaces(Text2_->text());
    if (pattern.endsWith(QLatin1Char(';'))) pattern.chop(1);
    if (Check2(kGif)->isChecked()) pattern += QStringLiteral(";*.gif");
    if (Check2(kBitmap)->isChecked()) pattern += QStringLiteral(";*.bmp");
    if (Check2(kJpeg)->isChecked()) pattern += QStringLiteral(";*.jpg;*.jpeg");
    options_.sFilePattern = NarrowText(pattern);

    options_.sBackPicture = Check3_->isChecked() ? NarrowText(Text3_->text()) : std::string();
    options_.nColumns = *columns;
    options_.nBorder = border;
    options_.bCenterTable = Check5_->isChecked() ? kTrue : kFalse;
    options_.bShowFilenames = Check6_->isChecked() ? kTrue : kFalse;
    return true;
}

void Form2::closeEvent(QCloseEvent* event) {
    if (!Form_QueryUnload()) {
        event->ignore();
        return;
    }
    event->accept();
    // Ends a running exec() and hides the dialog; the owner then destroys it.
    QDialog::done(QDialog::Accepted);
}

void Form2::done(int /*result*/) {
    close();
}

void Form2::reject() {}

// The focus set at opening shows its frame, as after a Tab. Showing a window clears the mark
// of a keyboard focus change, so it is set once the dialog is shown.
void Form2::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    setAttribute(Qt::WA_KeyboardFocusChange);
}

void Form2::keyPressEvent(QKeyEvent* event) {
    // Enter and Escape close nothing here; every other key goes its usual way.
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            event->accept();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

}  // namespace raravoz::ui
