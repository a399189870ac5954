#include "connector/DeviceWork.h"

#include "connector/ArrivalCopier.h"
#include "connector/Fetcher.h"

namespace lumidrop {

DeviceWork::DeviceWork(std::unique_ptr<DeviceSource> source, QString dataFolder,
                       std::shared_ptr<ConnectorLog> log, std::unique_ptr<ReplySink> replies)
    : log_(std::move(log)),
      replies_(std::move(replies)),
      source_(std::move(source)),
      dataFolder_(std::move(dataFolder)) {}

void DeviceWork::reply(DeviceReply reply) {
    if (reply != DeviceReply::None)
        replies_->text(deviceReplyText(reply));
}

void DeviceWork::onDeviceEvent(const DeviceEvent& event, const std::atomic_bool& stopping) {
    auto step = session_.onEvent(event);
    if (step.closeSource)
        source_->close();
    reply(step.reply);
    while (step.open && !stopping) {
        const QString id = *step.open;
        const DeviceAccess access = source_->open(id);
        if (access == DeviceAccess::Unavailable)
            log_->write(QStringLiteral("cannot reach the device %1").arg(id));
        const DeviceReply answer = session_.onOpened(id, access);
        reply(answer);
        step.open.reset();
        if (answer == DeviceReply::Reached)
            arrive(stopping);
    }
}

void DeviceWork::arrive(const std::atomic_bool& stopping) {
    const QString fileList = ArrivalCopier(*source_, dataFolder_, *log_, stopping).run();
    // A device that left while its files were copied is reported gone by the event that follows.
    if (stopping || !source_->isPresent())
        return;
    replies_->text(fileList);
}

void DeviceWork::serve(const ConnectorRequest& request, const std::atomic_bool& stopping) {
    Fetcher(*source_, *replies_, *log_, stopping).serve(request);
}

}  // namespace lumidrop
