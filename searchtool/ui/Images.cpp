#include "searchtool/ui/Images.h"

#include <QImage>

namespace searchtool {

namespace {

const QImage& toolbarBitmap()
{
    static const QImage bitmap(QStringLiteral(":/qv32/toolbar133.png"));
    return bitmap;
}

} // namespace

int ToolbarImageCount()
{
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
    switch (id) {
    case kProgramIcon:
        for (const char* size : {"16", "32", "48"})
            icon.addFile(QStringLiteral(":/qv32/icon2-%1.png").arg(QLatin1String(size)));
        break;
    case kNextHitIcon:
    case kPreviousHitIcon:
        icon.addFile(QStringLiteral(":/qv32/icon%1.png").arg(id));
        break;
    default:
        break;
    }
    return icon;
}

} // namespace searchtool
