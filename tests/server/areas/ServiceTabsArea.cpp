// Service tabs: a few open tables of the demo shop and the public order link
// a waiter shows as a QR code.

#include "server/DemoRouter.h"

namespace kivo::test::demo {

namespace {

const QString kServiceTabs = QStringLiteral("service_tabs");

} // namespace

void addServiceTabsArea(DemoRouter &router)
{
    router.seed([](DemoStore &store) {
        std::vector<QJsonObject> &tabs = store.records(QString::fromLatin1(kDemoBusinessId), kServiceTabs);
        tabs.push_back(QJsonObject{{"id", "tab_demo_1"},
                                   {"table_label", "Table 1"},
                                   {"status", "open"},
                                   {"view_token", "vt7Qm2demo1"}});
        tabs.push_back(QJsonObject{{"id", "tab_demo_2"},
                                   {"table_label", "Table 2"},
                                   {"status", "open"},
                                   {"view_token", "vt9Kx4demo2"}});
    });

    // The public read-only page of a tab, as a path on this server.
    router.get(QStringLiteral("/api/v1/service-tabs/{id}/view-link"), [](DemoCall &call) {
        const QJsonObject *tab = findRecord(call.records(kServiceTabs), call.param(0));
        if (!tab)
            return detailReply(404, QStringLiteral("Tab not found"));
        const QString token = textOf(tab->value(QStringLiteral("view_token")));
        return jsonReply(200, QJsonObject{{"path", QStringLiteral("/api/v1/public/service-tabs/view/") + token},
                                          {"token", token}});
    });
}

} // namespace kivo::test::demo
