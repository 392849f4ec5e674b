// Paints the installer's logo, application icon and slideshow pictures, so no
// binary picture has to live in the repository.
//
// Usage: picgen <output folder> <picture folder code>...

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>

namespace {

// Lightened, this colour is the first stop of the logo's gradient.
const QColor kBrand(0x00, 0x7B, 0xFF);

// Every measure is a fraction of r. For the logo's 180-pixel square, the corner radius is 21.6,
// the inner window is inset by 28.8 on each side and the sprocket holes are 12.6 pixels wide.
void paintFilmMark(QPainter &p, const QRectF &r, const QColor &color)
{
    // A film frame with a play triangle: the product is a video editor.
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    QPainterPath frame;
    frame.addRoundedRect(r, r.width() * 0.12, r.width() * 0.12);
    QPainterPath window;
    window.addRoundedRect(r.adjusted(r.width() * 0.16, r.height() * 0.16, -r.width() * 0.16,
                                     -r.height() * 0.16),
                          r.width() * 0.05, r.width() * 0.05);
    // Subtracting the inner window leaves only a rounded ring, so the background shows through the
    // middle.
    p.drawPath(frame.subtracted(window));
    const qreal hole = r.width() * 0.07;
    for (int i = 0; i < 4; ++i) {
        // Four holes per side, centred at 20, 40, 60 and 80 percent of the height.
        const qreal y = r.top() + r.height() * (0.2 + 0.2 * i) - hole / 2;
        p.setBrush(QColor(255, 255, 255, 200));
        p.drawRect(QRectF(r.left() + r.width() * 0.045, y, hole, hole));
        p.drawRect(QRectF(r.right() - r.width() * 0.045 - hole, y, hole, hole));
    }
    QPolygonF play;
    const QPointF c = r.center();
    const qreal s = r.width() * 0.2;
    play << QPointF(c.x() - s * 0.6, c.y() - s) << QPointF(c.x() + s, c.y())
         << QPointF(c.x() - s * 0.6, c.y() + s);
    // The brush must be set back, because the hole loop left it on translucent white.
    p.setBrush(color);
    p.drawPolygon(play);
}

// Paints a 300x300 transparent image with a gradient rounded square inset 10 pixels and the white
// film mark in the middle 180 pixels.
bool writeLogo(const QString &dir)
{
    QImage logo(300, 300, QImage::Format_ARGB32);
    logo.fill(Qt::transparent);
    QPainter p(&logo);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 300, 300);
    g.setColorAt(0, kBrand.lighter(130));
    g.setColorAt(1, QColor(0x6A, 0x3D, 0xE8));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(10, 10, 280, 280), 60, 60);
    paintFilmMark(p, QRectF(60, 60, 180, 180), Qt::white);
    p.end();
    // Only the PNG save decides the result. A failed ICO save, which can happen when the image
    // plugins cannot write ICO, is not reported.
    const bool ok = logo.save(dir + QStringLiteral("/win_logo.png"), "PNG");
    // The application icon of the Windows build; ico keeps at most 256 pixels.
    logo.scaled(256, 256, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        .save(dir + QStringLiteral("/app.ico"), "ICO");
    return ok;
}

bool writePicture(const QString &path, const QString &folder, int number)
{
    static const QColor tones[] = {QColor(0x1B, 0x26, 0x4F), QColor(0x27, 0x4C, 0x77),
                                   QColor(0x3E, 0x1F, 0x47), QColor(0x14, 0x45, 0x3D)};
    QImage img(1630, 728, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // main passes numbers 1 to 4, which map to indexes 0 to 3, so each of the four pictures gets
    // its own tone.
    const QColor base = tones[(number - 1) % 4];
    QLinearGradient bg(0, 0, 1630, 728);
    bg.setColorAt(0, base);
    bg.setColorAt(1, base.darker(180));
    p.fillRect(img.rect(), bg);

    // A few soft shapes, placed differently on every picture.
    for (int i = 0; i < 6; ++i) {
        // Positions come from fixed arithmetic, so the same pictures come out on every run. For
        // number 1 and i 0, x = 200 + 211 = 411, y = 80 + 97 = 177 and r = 60 + 31 = 91. x stays
        // within 200..1499, y within 80..639 and r within 60..199.
        const qreal x = 200 + ((i * 337 + number * 211) % 1300);
        const qreal y = 80 + ((i * 173 + number * 97) % 560);
        const qreal r = 60 + ((i * 53 + number * 31) % 140);
        QRadialGradient rg(QPointF(x, y), r);
        rg.setColorAt(0, QColor(255, 255, 255, 70));
        rg.setColorAt(1, QColor(255, 255, 255, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(rg);
        p.drawEllipse(QPointF(x, y), r, r);
    }
    // A timeline strip, as an editor would show.
    p.setBrush(QColor(0, 0, 0, 90));
    p.drawRoundedRect(QRectF(120, 560, 1390, 110), 18, 18);
    for (int i = 0; i < 8; ++i) {
        // The hue steps by 35 per clip and shifts by 60 per picture. For example, number 2 and i 3
        // give (120 + 105) % 360 = 225.
        p.setBrush(QColor::fromHsv((number * 60 + i * 35) % 360, 140, 230, 200));
        // The eight clips start 168 pixels apart, and the last one ends at 150 + 7*168 + 150 =
        // 1476, inside the strip's right edge at 1510.
        p.drawRoundedRect(QRectF(150 + i * 168, 582, 150, 66), 10, 10);
    }
    paintFilmMark(p, QRectF(130, 120, 260, 260), QColor(255, 255, 255, 230));

    p.setPen(Qt::white);
    QFont title(QStringLiteral("Sans Serif"));
    title.setPixelSize(110);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRectF(450, 120, 1100, 150), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Framquill"));
    QFont sub = title;
    sub.setPixelSize(56);
    sub.setBold(false);
    p.setFont(sub);
    p.drawText(QRectF(455, 280, 1100, 90), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Picture %1  \u00B7  %2").arg(number).arg(folder.toUpper()));
    p.end();
    return img.save(path, "JPEG", 85);
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // At least the output folder is required. Picture folders are optional, and with none only the
    // logo and icon are written.
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: picgen <output folder> <picture folder>...\n");
        return 2;
    }
    const QString out = args.at(1);
    if (!QDir().mkpath(out) || !writeLogo(out)) {
        std::fprintf(stderr, "picgen: cannot write the logo into %s\n", qPrintable(out));
        return 1;
    }
    for (int i = 2; i < args.size(); ++i) {
        const QString folder = args.at(i);
        // Each folder code gets intro1.jpg to intro4.jpg under win/framquill/<code> in the output
        // folder.
        const QString dir = out + QStringLiteral("/win/framquill/") + folder;
        // This failure exits with 1 without printing anything, unlike the other failures.
        if (!QDir().mkpath(dir))
            return 1;
        for (int n = 1; n <= 4; ++n) {
            if (!writePicture(dir + QStringLiteral("/intro%1.jpg").arg(n), folder, n)) {
                std::fprintf(stderr, "picgen: cannot write pictures into %s\n", qPrintable(dir));
                return 1;
            }
        }
    }
    return 0;
}
