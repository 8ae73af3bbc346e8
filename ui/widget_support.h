// What both windows share: geometry in pixels from twips, centring a window on its screen, the
// program icon, SVG pictures, and the text conversions between Qt and the core.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>
#include <string>

#include "forms/twips.h"

class QWidget;

namespace raravoz::ui {

// Window and control geometry is given in twips (forms/twips.h); Qt takes logical pixels, at
// 15 twips a pixel, and scales them on dense screens.
QSize QSizeFromTwips(int width, int height);
QRect QRectFromTwips(forms::TwipsRect twips);

// Centres the window's outer frame on its screen now. Before a window is first shown some
// window systems do not know its frame yet, so until its first paint the window is centred
// again (twice at most) whenever a show or a move reveals an outer size other than the one
// used. A move of the user's own, after the first paint, is never undone.
void CentreOnScreen(QWidget& window);

// The Qt resource of one of the art's SVG files of resources/, by the name forms/ gives it
// (forms::kBannerFile, forms::kIconFile, forms::kPictureFiles).
QString ArtResource(const char* file);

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

}  // namespace raravoz::ui
