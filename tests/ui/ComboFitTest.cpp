// A drop-down of names keeps its place whatever the length of a name: the
// page is not widened, and the whole name is in the tool tips.

#include "ui/ComboFit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

using namespace kivo;

TEST(ComboFit, AVeryLongNameNeitherWidensThePageNorIsLost)
{
    const QString longName = QString(QStringLiteral("Nyumba ya Mama Neema ")).repeated(10000); // 210,000 characters
    struct Case {
        const char *what;
        bool itemsFirst; // the names came before the box was kept in place, or after (a load)
    };
    const Case cases[] = {{"names loaded later", false}, {"names already there", true}};
    for (const Case &c : cases) {
        QWidget page;
        auto *row = new QHBoxLayout(&page);
        row->addWidget(new QLabel(QStringLiteral("Branch"), &page));
        auto *box = new QComboBox(&page);
        row->addWidget(box, 1);
        box->addItem(QStringLiteral("All branches"), QStringLiteral("all"));
        if (c.itemsFirst)
            box->addItem(longName, QStringLiteral("b1"));
        keepComboInPlace(box);
        if (!c.itemsFirst)
            box->addItem(longName, QStringLiteral("b1"));
        EXPECT_LT(box->sizeHint().width(), 400) << c.what;
        EXPECT_LT(page.sizeHint().width(), 600) << c.what;
        page.resize(420, 60);
        page.show();
        EXPECT_LE(box->width(), 420) << c.what;
        EXPECT_EQ(box->itemData(1, Qt::ToolTipRole).toString(), longName) << c.what;
        box->setCurrentIndex(1);
        EXPECT_EQ(box->toolTip(), longName) << c.what;
        box->setCurrentIndex(0);
        EXPECT_EQ(box->toolTip(), QStringLiteral("All branches")) << c.what;
    }
}
