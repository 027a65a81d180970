#include "manager/application.h"
#include "manager/manager_window.h"
#include "manager/single_instance.h"
#include "store/data_file.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    app::choose_platform();
    QApplication application(argc, argv);
    app::configure(application);
    // Before the manager reads the data file: a second copy must not become a second writer of it.
    app::SingleInstance instance(store::data_file_path());
    switch (instance.claim()) {
    case app::SingleInstance::Role::other_copy:
        return 0;
    case app::SingleInstance::Role::unreachable:
        std::fputs("Tolvik이 이미 실행 중이지만 응답하지 않습니다.\n", stderr);
        return 1;
    case app::SingleInstance::Role::first:
        // Holding the lock, no other copy can be writing: temporary files here belong to one that died.
        store::remove_stale_temporaries(store::data_file_path());
        break;
    case app::SingleInstance::Role::unprotected:
        break;
    }
    ManagerWindow manager;
    instance.on_show_request([&manager] { manager.show_app(); });
    app::on_termination([&manager] { manager.on_manager_close(); });
    return application.exec();
}
