#pragma once
// Skin images by name, loaded once. SVG images are drawn at the size asked for.

#include <QPainter>
#include <QRect>
#include <QString>

#include <string>

namespace quorix {

// Draws a skin image ("file.png" or "file='file.png' ...") into rect. False when missing.
bool DrawSkinImage(QPainter& painter, const std::string& image, const QRect& rect);
void ClearImageCache();

}  // namespace quorix
