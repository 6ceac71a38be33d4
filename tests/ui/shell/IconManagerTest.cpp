// The icon follows the real application icon, which needs a GUI application object.
#include "app/IconManager.h"

#include "app/AppIcon.h"
#include "platform/DefaultsStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace mirn {
namespace {

// These names serve both as lookup keys for bundleImage and as the values QIcon::name() is
// compared with, so the tests tell the two variants apart by name and not by pixels.
const QString kDark = QLatin1String(kAppIconDarkName);
const QString kLight = QLatin1String(kAppIconName);

// An icon no manager would set, to see whether a step set anything at all.
QIcon sentinel()
{
    // An icon built from a bare pixmap has no theme name and gets a cache key of its own, so it
    // cannot be mistaken for either variant.
    QPixmap pixmap(8, 8);
    pixmap.fill(Qt::magenta);
    return QIcon(pixmap);
}

bool sentinelInEffect(const QIcon& icon)
{
    // Copies of a QIcon share one cache key, so a match means the very icon passed to
    // setWindowIcon is still in place. Another sentinel() would look the same and still not match;
    // each test has to keep its marker.
    return QGuiApplication::windowIcon().cacheKey() == icon.cacheKey();
}

// The window icon and the appearance belong to the whole process, so a test would otherwise
// inherit what the one before it left. TearDown puts the icon back after the appearance, so the
// launch icon is what remains whatever the switch did to it.
class IconManagerTest : public ::testing::Test {
protected:
    void SetUp() override { installBundleIcon(); }
    void TearDown() override
    {
        setApplicationAppearance(AppearanceMode::system);
        installBundleIcon();
    }
};

TEST_F(IconManagerTest, SetsTheDarkVariantOnceAndRestoresTheLaunchIconOnLight)
{
    IconManager manager;
    const QIcon marker = sentinel();

    QGuiApplication::setWindowIcon(marker);
    manager.apply(ColorScheme::light);  // nothing to undo
    EXPECT_TRUE(sentinelInEffect(marker));
    // An empty name is the manager's record that it has no icon of its own in effect, which is why
    // light had nothing to do.
    EXPECT_FALSE(manager.lastAppliedIconName());

    manager.apply(ColorScheme::dark);
    EXPECT_EQ(QGuiApplication::windowIcon().name(), kDark);
    EXPECT_EQ(manager.lastAppliedIconName(), kDark);

    // The marker takes the place of the dark icon. If the repeated call set the icon again, the
    // marker would be gone.
    QGuiApplication::setWindowIcon(marker);
    manager.apply(ColorScheme::dark);  // a second window in the dark scheme
    EXPECT_TRUE(sentinelInEffect(marker));

    // The marker is showing at this point, yet light still restores the launch icon: the manager
    // goes by the name it recorded, not by the icon it finds.
    manager.apply(ColorScheme::light);
    EXPECT_EQ(QGuiApplication::windowIcon().name(), kLight);
    EXPECT_FALSE(manager.lastAppliedIconName());

    // The record is empty again after the restore, so a second light call must leave the marker
    // alone.
    QGuiApplication::setWindowIcon(marker);
    manager.apply(ColorScheme::light);
    EXPECT_TRUE(sentinelInEffect(marker));
}

TEST_F(IconManagerTest, MissingImagesLeaveTheIconAsItIs)
{
    const QIcon marker = sentinel();
    QGuiApplication::setWindowIcon(marker);

    // This lookup knows the light image and fails for the dark one.
    IconManager withoutDark([](const QString& name) -> std::optional<QIcon> {
        return name == kLight ? bundleImage(name) : std::nullopt;
    });
    // The failed lookup changes neither the icon nor the record. The light call below therefore
    // has nothing to undo and does not set the launch icon, although its image could be found.
    withoutDark.apply(ColorScheme::dark);
    EXPECT_TRUE(sentinelInEffect(marker));
    EXPECT_FALSE(withoutDark.lastAppliedIconName());
    withoutDark.apply(ColorScheme::light);
    EXPECT_TRUE(sentinelInEffect(marker));

    // The reverse case: dark can be applied, but the image needed to go back is missing.
    IconManager withoutLight([](const QString& name) -> std::optional<QIcon> {
        return name == kDark ? bundleImage(name) : std::nullopt;
    });
    withoutLight.apply(ColorScheme::dark);
    withoutLight.apply(ColorScheme::light);
    // The way back still runs without its image: the window icon ends up null instead of staying
    // dark, and the record is cleared.
    EXPECT_TRUE(QGuiApplication::windowIcon().isNull());
    EXPECT_FALSE(withoutLight.lastAppliedIconName());
}

TEST_F(IconManagerTest, UpdaterFollowsChangesOfSchemeNotOfPalette)
{
    setApplicationAppearance(AppearanceMode::system);
    IconManager manager;
    const QIcon marker = sentinel();
    {
        // The updater lives in an inner block so that its destruction, standing for the window
        // closing, can be tested while the manager lives on.
        IconUpdater updater(manager);
        EXPECT_FALSE(manager.lastAppliedIconName());  // appeared in the light scheme

        setApplicationAppearance(AppearanceMode::dark);
        EXPECT_EQ(QGuiApplication::windowIcon().name(), kDark);

        // Another dark palette is no change of scheme.
        QGuiApplication::setWindowIcon(marker);
        // Changing one colour gives a palette that differs from the current one, so the
        // application does see a palette change, but the scheme stays dark and the marker must
        // survive.
        QPalette otherDark = darkPalette();
        otherDark.setColor(QPalette::Highlight, Qt::red);
        QGuiApplication::setPalette(otherDark);
        EXPECT_TRUE(sentinelInEffect(marker));

        setApplicationAppearance(AppearanceMode::light);
        EXPECT_EQ(QGuiApplication::windowIcon().name(), kLight);
    }
    QGuiApplication::setWindowIcon(marker);
    // The manager still exists here but nothing calls apply on it any more, so a real change to
    // dark passes without touching the marker.
    setApplicationAppearance(AppearanceMode::dark);
    EXPECT_TRUE(sentinelInEffect(marker));  // no window, no updater
}

TEST_F(IconManagerTest, WindowAppearingInTheDarkSchemeSetsTheDarkIcon)
{
    // The appearance is switched before the updater exists, so no later change can trigger it. The
    // dark icon has to come from the updater's own construction.
    setApplicationAppearance(AppearanceMode::dark);
    IconManager manager;
    IconUpdater updater(manager);
    EXPECT_EQ(QGuiApplication::windowIcon().name(), kDark);
}

TEST(AppIconTest, BothVariantsDrawAtEverySizeAndDiffer)
{
    // A name without an image gives an empty optional, not an empty icon.
    EXPECT_FALSE(bundleImage(QStringLiteral("AppIcon-Sepia")));
    const std::optional<QIcon> light = bundleImage(kLight);
    const std::optional<QIcon> dark = bundleImage(kDark);
    ASSERT_TRUE(light && dark);
    EXPECT_FALSE(light->availableSizes().isEmpty());

    for (int side : {16, 64, 512}) {
        SCOPED_TRACE(side);
        const QImage lightImage = light->pixmap(QSize(side, side)).toImage();
        const QImage darkImage = dark->pixmap(QSize(side, side)).toImage();
        // QIcon may hand out a pixmap smaller than the size asked for. Stopping here keeps the
        // sample points below inside the light image.
        ASSERT_EQ(lightImage.size(), QSize(side, side));
        // For side 16 this is the point (4, 14), for side 512 it is (128, 448): the same spot of
        // the drawing at each size.
        const QPoint lowerLeft(side / 4, side * 7 / 8);  // on the tile, away from the blocks
        EXPECT_GT(lightImage.pixelColor(lowerLeft).lightness(), darkImage.pixelColor(lowerLeft).lightness());
        EXPECT_EQ(lightImage.pixelColor(0, 0).alpha(), 0);  // rounded corners stay clear
    }

    // Without the variable the test writes nothing. With it, the folder is created if needed and
    // both variants are saved at 256 pixels.
    const QString folder = qEnvironmentVariable("MIRN_SCREENSHOTS");
    if (!folder.isEmpty() && QDir().mkpath(folder)) {
        light->pixmap(QSize(256, 256)).save(folder + QStringLiteral("/AppIcon.png"));
        dark->pixmap(QSize(256, 256)).save(folder + QStringLiteral("/AppIcon-Dark.png"));
    }
}

}  // namespace
}  // namespace mirn
