add_library(vestora_main STATIC
  mainwindow.cpp mainwindow.h
  baselifecycle.cpp
  journal.cpp
  layout.cpp
  bars.cpp
  references.cpp
  printing.cpp
  designer.cpp
  settings.cpp
  dialogcommands.cpp
  toolbarcustomize.cpp toolbarcustomize.h
  progressform.cpp progressform.h
  prompter.cpp prompter.h
  servis.cpp servis.h)
target_link_libraries(vestora_main PUBLIC vestora_core vestora_inifile vestora_widgets vestora_dialogs vestora_preview vestora_designer Qt6::Widgets)
