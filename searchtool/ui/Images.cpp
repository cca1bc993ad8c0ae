/*
 * Turns PNG data compiled into the program into Qt pixmaps and icons. The toolbar strip is decoded
 * once and single images are cut from it by index, while LoadIcon() decodes its pictures anew at
 * each call.
 */
#include "searchtool/ui/Images.h"

#include <QImage>

#include <cstddef>

// The pictures the build drew, compiled in (CMakeLists.txt).
#define QV_IMAGE(name)                                                                                       \
    extern const unsigned char qvImage_##name[];                                                             \
    extern const std::size_t qvImage_##name##Size;
// Each use declares a data array and its length, here qvImage_toolbar133 and
// qvImage_toolbar133Size.
QV_IMAGE(toolbar133)
QV_IMAGE(icon2_16)
QV_IMAGE(icon2_32)
QV_IMAGE(icon2_48)
QV_IMAGE(icon2_64)
QV_IMAGE(icon31235)
QV_IMAGE(icon31236)
#undef QV_IMAGE

namespace searchtool {

namespace {

QImage picture(const unsigned char* data, std::size_t size)
{
    // Data that cannot be decoded gives a null image, whose width is 0; for the toolbar strip that
    // means a count of 0 and a null pixmap for every index.
    return QImage::fromData(data, int(size), "PNG");
}

const QImage& toolbarBitmap()
{
    static const QImage bitmap = picture(qvImage_toolbar133, qvImage_toolbar133Size);
    return bitmap;
}

} // namespace

int ToolbarImageCount()
{
    // The division drops a partial image at the end: a strip 40 pixels wide counts as 2.
    return toolbarBitmap().width() / kToolbarImageSize;
}

QPixmap ToolbarImage(int index)
{
    if (index < 0 || index >= ToolbarImageCount())
        return {};
    return QPixmap::fromImage(
        toolbarBitmap().copy(index * kToolbarImageSize, 0, kToolbarImageSize, kToolbarImageSize));
}

QIcon LoadIcon(int id)
{
    QIcon icon;
    auto add = [&icon](const unsigned char* data, std::size_t size) {
        icon.addPixmap(QPixmap::fromImage(picture(data, size)));
    };
    switch (id) {
    case kProgramIcon:
        // One icon holds all four sizes, and QIcon picks the fitting one when it is drawn.
        add(qvImage_icon2_16, qvImage_icon2_16Size);
        add(qvImage_icon2_32, qvImage_icon2_32Size);
        add(qvImage_icon2_48, qvImage_icon2_48Size);
        add(qvImage_icon2_64, qvImage_icon2_64Size);
        break;
    case kNextHitIcon:
        add(qvImage_icon31235, qvImage_icon31235Size);
        break;
    case kPreviousHitIcon:
        add(qvImage_icon31236, qvImage_icon31236Size);
        break;
    default:
        break;
    }
    return icon;
}

} // namespace searchtool
