#include "manager/application.h"
#include "manager/manager_window.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    app::choose_platform();
    QApplication application(argc, argv);
    app::configure(application);
    ManagerWindow manager;
    app::on_termination([&manager] { manager.on_manager_close(); });
    return application.exec();
}
