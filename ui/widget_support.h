// What both windows share: geometry in twips, centring a window on its screen, the program
// icon, SVG pictures, and the text conversions between Qt and the core.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>
#include <string>

class QWidget;

namespace raravoz::ui {

// Window and control geometry is given in twips; Qt takes logical pixels and scales them on
// dense screens.
inline constexpr int kTwipsPerPixel = 15;

// Twips to whole logical pixels, rounded to the nearest pixel, halves away from zero. Every
// size and place the windows use goes through this one conversion.
int PixelsFromTwips(float twips);
QSize SizeFromTwips(int width, int height);

// A control's place and size in twips, left and top from its parent's top-left corner.
struct TwipsRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};
QRect RectFromTwips(TwipsRect twips);

// A window position in twips.
struct TwipsPosition {
    float top = 0;
    float left = 0;
};

// The window position that centres a window of the given outer size on a screen of the given
// size, all in twips. Single precision, not clamped: a window larger than the screen gets a
// negative position.
TwipsPosition CentredPosition(float screenWidth, float screenHeight, float windowWidth,
                              float windowHeight);

// Centres the window's outer frame on its screen now. Before a window is first shown some
// window systems do not know its frame yet, so until its first paint the window is centred
// again (twice at most) whenever a show or a move reveals an outer size other than the one
// used. A move of the user's own, after the first paint, is never undone.
void CentreOnScreen(QWidget& window);

// The program icon, drawn from its SVG at the sizes window managers and task bars ask for.
QIcon ProgramIcon();

// An SVG resource as a pixmap at a logical size and device pixel ratio, so it is drawn unscaled
// and stays sharp on dense screens: the picture drawn ahead at build time where there is one
// for that size and ratio, else the SVG drawn now. A missing resource gives a transparent
// picture.
QPixmap RenderSvg(const QString& resource, QSize logicalSize, qreal ratio);

// Names and paths travel to and from the core in the platform's narrow encoding: UTF-8 on
// Windows, the file system's bytes elsewhere.
std::string NarrowText(const QString& text);
QString WideText(const std::string& text);

// The text less its leading and trailing space characters; other white space stays, so a
// folder named with a tab is still a folder.
QString TrimSpaces(const QString& text);

}  // namespace raravoz::ui
