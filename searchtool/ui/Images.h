#pragma once
// The search tool's pictures by their resource numbers, as the build drew them (tools/DrawImages.cpp).
//
// Bitmap 133 is the toolbar's: one 16 by 16 image per button, the image index being the button's place in
// the toolbar's button table. Icon 2 is the program's, icons 31235 and 31236 the View Context dialog's
// next-hit and previous-hit pictures.
//
//   QPixmap search = searchtool::ToolbarImage(0);
//   window.setWindowIcon(searchtool::LoadIcon(searchtool::kProgramIcon));
#include <QIcon>
#include <QPixmap>

namespace searchtool {

constexpr int kToolbarBitmap = 133;
constexpr int kToolbarImageSize = 16;
constexpr int kProgramIcon = 2;
constexpr int kNextHitIcon = 31235;
constexpr int kPreviousHitIcon = 31236;

// The number of images in bitmap 133.
int ToolbarImageCount();
// Image `index` of bitmap 133; a null pixmap for an index outside it.
QPixmap ToolbarImage(int index);
// Icon `id` of the program's resources; a null icon for a number it does not have.
QIcon LoadIcon(int id);

} // namespace searchtool
