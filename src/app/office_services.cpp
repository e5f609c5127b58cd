#include "app/office_services.h"

#include <QClipboard>
#include <QGuiApplication>

#include "automation/servers.h"
#include "core/sjis.h"

namespace miro {

void ConnectOfficeServices() {
  office::clipboardText = []() -> std::optional<std::string> {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return std::nullopt;
    return Utf8ToSjis(clipboard->text().toUtf8().toStdString());
  };
}

}  // namespace miro
