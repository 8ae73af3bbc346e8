#include "ui/form2.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMoveEvent>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QStringList>
#include <string>

#include "core/number_text.h"
#include "raravoz/maker.h"
#include "ui/form1.h"
#include "ui/widget_support.h"

namespace raravoz::ui {

const QString Form2::kCaption = QStringLiteral("Options:");

namespace {

constexpr int kClientWidthTwips = 8085;
constexpr int kClientHeightTwips = 5115;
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

QGroupBox* MakeFrame(QWidget* parent, const QString& caption, QRect rect) {
    auto* frame = new QGroupBox(caption, parent);
    frame->setGeometry(rect);
    return frame;
}

QCheckBox* MakeCheck(QWidget* parent, const QString& caption, bool ticked, QRect rect) {
    auto* box = new QCheckBox(caption, parent);
    box->setChecked(ticked);
    box->setGeometry(rect);
    return box;
}

QLineEdit* MakeText(QWidget* parent, const QString& text, bool enabled, QRect rect) {
    auto* box = new QLineEdit(text, parent);
    box->setEnabled(enabled);
    box->setGeometry(rect);
    return box;
}

// Labels show their caption as plain text, wrapped within their box from the top.
QLabel* MakeLabel(QWidget* parent, const QString& caption, QRect rect,
                  Qt::Alignment horizontal = Qt::AlignLeft) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(caption);
    label->setWordWrap(true);
    label->setAlignment(horizontal | Qt::AlignTop);
    label->setGeometry(rect);
    return label;
}

// Push buttons are never the dialog's default: Enter must not press them.
QPushButton* MakeButton(QWidget* parent, const QString& caption, bool enabled, QRect rect) {
    auto* button = new QPushButton(caption, parent);
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setEnabled(enabled);
    button->setGeometry(rect);
    return button;
}

}  // namespace

std::vector<QFont> Form2::DialogFontChoices() {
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

QFont Form2::DialogFont() {
    const std::vector<QFont> choices = DialogFontChoices();
    const QStringList installed = QFontDatabase::families();
    for (const QFont& font : choices) {
        if (installed.contains(font.family())) return font;
    }
    return choices.back();  // the system gives its nearest font in its place
}

QRect Form2::RectFromTwips(int left, int top, int width, int height) {
    return {left / kTwipsPerPixel, top / kTwipsPerPixel, width / kTwipsPerPixel,
            height / kTwipsPerPixel};
}

Form2::Form2(PageOptions& options, Platform& platform, QWidget* parent)
    : QDialog(parent), options_(options), platform_(platform) {
    setWindowTitle(kCaption);
    // A fixed single border with the window menu and close box, but no minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setWindowIcon(ProgramIcon());  // the main window's icon
    setFont(DialogFont());
    setFixedSize(kClientWidthTwips / kTwipsPerPixel, kClientHeightTwips / kTwipsPerPixel);
    setSizeGripEnabled(false);

    BuildControls();
    SetTabOrder();
    Form_Load();
    FocusFirstControl();
}

void Form2::BuildControls() {
    const auto R = &Form2::RectFromTwips;

    Frame1_[0] = MakeFrame(this, QStringLiteral("Image Display:"), R(105, 210, 3900, 855));
    Frame1_[1] = MakeFrame(this, QStringLiteral("Filetypes to include:"), R(105, 1155, 3900, 1695));
    Frame1_[2] = MakeFrame(this, QStringLiteral("Page Options:"), R(105, 2940, 3900, 2010));
    Frame1_[3] = MakeFrame(this, QStringLiteral("Table Options:"), R(4095, 1155, 3900, 1695));
    Frame1_[4] = MakeFrame(this, QStringLiteral("Table Dimensions:"), R(4095, 210, 3900, 855));
    Frame1_[5] = MakeFrame(this, QStringLiteral("About:"), R(4095, 2940, 3900, 2010));

    // Image Display. The box left of the "x" is the height, the one right of it the width.
    QWidget* frame = Frame1_[0];
    Check1_ = MakeCheck(frame, QStringLiteral("Specify size..."), false, R(315, 420, 1485, 225));
    Text1_[1] = MakeText(frame, QStringLiteral("100"), false, R(1890, 315, 645, 330));
    Label1_[0] = MakeLabel(frame, QStringLiteral("x"), R(2625, 420, 225, 225), Qt::AlignHCenter);
    Text1_[0] = MakeText(frame, QStringLiteral("100"), false, R(2940, 315, 645, 330));

    // Filetypes to include.
    frame = Frame1_[1];
    Check2_[0] = MakeCheck(frame, QStringLiteral("GIF files"), true, R(210, 420, 1275, 225));
    Check2_[2] = MakeCheck(frame, QStringLiteral("Bitmap files"), true, R(2520, 420, 1275, 225));
    Check2_[3] = MakeCheck(frame, QStringLiteral("Other files"), false, R(210, 735, 1275, 225));
    Check2_[1] = MakeCheck(frame, QStringLiteral("JPEG files"), true, R(2520, 735, 1275, 225));
    Text2_ = MakeText(frame, QString(), false, R(525, 1050, 1695, 330));

    // Page Options.
    frame = Frame1_[2];
    Command2_[0] = MakeButton(frame, QStringLiteral("?"), true, R(210, 420, 225, 225));
    Label2_[0] = MakeLabel(frame, BackColorCaption(kDefaultColor), R(525, 420, 3165, 225));
    Command2_[1] = MakeButton(frame, QStringLiteral("?"), true, R(210, 735, 225, 225));
    Label2_[1] = MakeLabel(frame, TextColorCaption(kDefaultColor), R(525, 735, 3165, 225));
    Check3_ =
        MakeCheck(frame, QStringLiteral("Background Picture"), false, R(210, 1155, 1800, 330));
    Text3_ = MakeText(frame, QString(), false, R(525, 1470, 2850, 330));
    Command1_ = MakeButton(frame, QStringLiteral("..."), false, R(3360, 1470, 330, 330));

    // Table Options.
    frame = Frame1_[3];
    Check4_ = MakeCheck(frame, QStringLiteral("Border"), false, R(315, 420, 1275, 225));
    Label1_[1] = MakeLabel(frame, QStringLiteral("Width:"), R(1995, 420, 645, 225));
    Text1_[3] = MakeText(frame, QStringLiteral("1"), false, R(2625, 315, 645, 330));
    Check5_ =
        MakeCheck(frame, QStringLiteral("Center table on form"), true, R(315, 840, 2955, 225));
    Check6_ = MakeCheck(frame, QStringLiteral("Show filenames"), false, R(315, 1260, 3165, 225));

    // Table Dimensions.
    frame = Frame1_[4];
    Label3_[1] = MakeLabel(frame, QStringLiteral("Place "), R(210, 420, 645, 225));
    Text1_[4] = MakeText(frame, QStringLiteral("4"), true, R(735, 315, 645, 330));
    Label3_[0] = MakeLabel(frame, QStringLiteral("images on each row"), R(1575, 420, 1485, 225));

    // About: the icon at its own size, the product line and, below it, the rights notice.
    frame = Frame1_[5];
    Image1_ = new QLabel(frame);
    Image1_->setGeometry(R(210, 315, 480, 480));
    Image1_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    {
        Image1_->setPixmap(RenderSvg(QStringLiteral(":/raravoz/icon.svg"),
                                     QSize(kIconPixels, kIconPixels), devicePixelRatioF()));
    }
    const QString maker = QString::fromUtf8(kMaker);
    Label4_[0] = MakeLabel(frame, Possessive(maker) + QStringLiteral(" Raravoz Version 1.3"),
                           R(840, 315, 2955, 225));
    Label4_[1] = MakeLabel(
        frame, QStringLiteral("Copyright (C) ") + maker + QStringLiteral(". All rights reserved."),
        R(840, 630, 2955, 675));

    // Names for finding the controls from outside (tests, accessibility tools).
    for (std::size_t i = 0; i < Frame1_.size(); ++i)
        Frame1_[i]->setObjectName(QStringLiteral("Frame1_%1").arg(i));
    Check1_->setObjectName(QStringLiteral("Check1"));
    for (std::size_t i = 0; i < Check2_.size(); ++i)
        Check2_[i]->setObjectName(QStringLiteral("Check2_%1").arg(i));
    Check3_->setObjectName(QStringLiteral("Check3"));
    Check4_->setObjectName(QStringLiteral("Check4"));
    Check5_->setObjectName(QStringLiteral("Check5"));
    Check6_->setObjectName(QStringLiteral("Check6"));
    for (std::size_t i = 0; i < Text1_.size(); ++i) {
        if (Text1_[i] != nullptr) Text1_[i]->setObjectName(QStringLiteral("Text1_%1").arg(i));
    }
    Text2_->setObjectName(QStringLiteral("Text2"));
    Text3_->setObjectName(QStringLiteral("Text3"));
    for (std::size_t i = 0; i < 2; ++i) {
        Label1_[i]->setObjectName(QStringLiteral("Label1_%1").arg(i));
        Label2_[i]->setObjectName(QStringLiteral("Label2_%1").arg(i));
        Label3_[i]->setObjectName(QStringLiteral("Label3_%1").arg(i));
        Label4_[i]->setObjectName(QStringLiteral("Label4_%1").arg(i));
        Command2_[i]->setObjectName(QStringLiteral("Command2_%1").arg(i));
    }
    Command1_->setObjectName(QStringLiteral("Command1"));
    Image1_->setObjectName(QStringLiteral("Image1"));

    // The enabling rules follow every change of a box's state, also one made by LoadOptions.
    connect(Check1_, &QCheckBox::toggled, this, [this] { Check1_Click(); });
    for (std::size_t i = 0; i < Check2_.size(); ++i) {
        const auto index = static_cast<std::int16_t>(i);
        connect(Check2_[i], &QCheckBox::toggled, this, [this, index] { Check2_Click(index); });
    }
    connect(Check3_, &QCheckBox::toggled, this, [this] { Check3_Click(); });
    connect(Check4_, &QCheckBox::toggled, this, [this] { Check4_Click(); });
    connect(Command2_[0], &QPushButton::clicked, this, [this] { Command2_Click(0); });
    connect(Command2_[1], &QPushButton::clicked, this, [this] { Command2_Click(1); });
    connect(Command1_, &QPushButton::clicked, this, [this] { Command1_Click(); });
}

std::array<QWidget*, 18> Form2::FocusOrder() const {
    return {Text1_[1],    Text1_[0], Check1_,   Check2_[3], Check2_[2], Check2_[1],
            Check2_[0],   Text2_,    Check3_,   Text3_,     Command1_,  Command2_[0],
            Command2_[1], Check4_,   Text1_[3], Text1_[4],  Check5_,    Check6_};
}

void Form2::SetTabOrder() {
    const auto order = FocusOrder();
    for (std::size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

// At opening the first control of the focus order that is enabled has the focus.
void Form2::FocusFirstControl() {
    for (QWidget* control : FocusOrder()) {
        if (control->isEnabled()) {
            control->setFocus(Qt::OtherFocusReason);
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
    CentreOnScreen();
    LoadOptions();
}

void Form2::CentreOnScreen() {
    centredOuterSize_ = CentreWindow(*this);
}

// The window system's frame is known only once the dialog is on screen, on some systems only
// after it has been placed; centre again with the true outer size when it differs from the one
// used. The dialog's size is fixed, so this settles at once; the cap guards against a window
// manager that keeps changing its frame.
void Form2::RecentreForFrame() {
    if (isVisible() && recentres_ < 2 && frameGeometry().size() != centredOuterSize_) {
        ++recentres_;
        CentreOnScreen();
    }
}

void Form2::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    RecentreForFrame();
}

void Form2::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    RecentreForFrame();
}

void Form2::LoadOptions() {
    if (options_.bSpecifySize != 0) Check1_->setChecked(true);
    Text1_[0]->setText(Latin(PlainNumberText(options_.nImageWidth)));
    Text1_[1]->setText(Latin(PlainNumberText(options_.nImageHeight)));
    if (!options_.sBackColor.empty()) Label2_[0]->setText(BackColorCaption(options_.sBackColor));
    if (!options_.sTextColor.empty()) Label2_[1]->setText(TextColorCaption(options_.sTextColor));
    if (!options_.sBackPicture.empty()) {
        Text3_->setText(WideText(options_.sBackPicture));
        Check3_->setChecked(true);
    }
    Text1_[4]->setText(Latin(PlainNumberText(options_.nColumns)));
    if (options_.nBorder != 0) {
        Check4_->setChecked(true);
        Text1_[3]->setText(Latin(PlainNumberText(options_.nBorder)));
    }
    if (options_.bCenterTable == 0) Check5_->setChecked(false);
    if (options_.bShowFilenames != 0) Check6_->setChecked(true);
}

void Form2::Check1_Click() {
    const bool ticked = Check1_->isChecked();
    Text1_[1]->setEnabled(ticked);
    Text1_[0]->setEnabled(ticked);
}

void Form2::Check2_Click(std::int16_t Index) {
    if (Index == 3) Text2_->setEnabled(Check2_[3]->isChecked());
}

void Form2::Check3_Click() {
    const bool ticked = Check3_->isChecked();
    Text3_->setEnabled(ticked);
    Command1_->setEnabled(ticked);
}

void Form2::Check4_Click() {
    Text1_[3]->setEnabled(Check4_->isChecked());
}

void Form2::Command2_Click(std::int16_t Index) {
    if (Index != 0 && Index != 1) return;
    std::string& color = Index == 0 ? options_.sBackColor : options_.sTextColor;
    QLabel* caption = Label2_[static_cast<std::size_t>(Index)];
    const auto captionFor = Index == 0 ? &BackColorCaption : &TextColorCaption;
    // Any failure, a cancelled choice included, sets the colour back to "default".
    try {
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

std::optional<std::int16_t> Form2::ReadNumber(QLineEdit* box, const QString& name, std::int16_t min,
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
        const auto h = ReadNumber(Text1_[1], QStringLiteral("Height"), INT16_MIN, INT16_MAX);
        if (!h) return false;
        const auto w = ReadNumber(Text1_[0], QStringLiteral("Width"), INT16_MIN, INT16_MAX);
        if (!w) return false;
        height = *h;
        width = *w;
    }
    const auto columns = ReadNumber(Text1_[4], QStringLiteral("Images on each row"), 1, INT16_MAX);
    if (!columns) return false;
    std::int16_t border = 0;
    if (Check4_->isChecked()) {
        const auto b = ReadNumber(Text1_[3], QStringLiteral("Border width"), INT16_MIN, INT16_MAX);
        if (!b) return false;
        border = *b;
    }

    const bool specifySize = Check1_->isChecked();
    options_.nImageHeight = height;
    options_.nImageWidth = width;
    options_.bSpecifySize = specifySize ? kTrue : kFalse;

    QString pattern;
    if (Check2_[3]->isChecked()) pattern = TrimSpaces(Text2_->text());
    if (pattern.endsWith(QLatin1Char(';'))) pattern.chop(1);
    if (Check2_[0]->isChecked()) pattern += QStringLiteral(";*.gif");
    if (Check2_[2]->isChecked()) pattern += QStringLiteral(";*.bmp");
    if (Check2_[1]->isChecked()) pattern += QStringLiteral(";*.jpg;*.jpeg");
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
