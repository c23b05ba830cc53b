add_library(vestora_main STATIC
  mainwindow.cpp mainwindow.h
  baselifecycle.cpp
  prompter.cpp prompter.h
  servis.cpp servis.h)
target_link_libraries(vestora_main PUBLIC vestora_core vestora_inifile vestora_dialogs Qt6::Widgets)
