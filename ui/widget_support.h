#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>
#include <string>

namespace raravoz::ui {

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
