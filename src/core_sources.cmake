# The core's sources, also built by the fuzz build (fuzz/CMakeLists.txt). The files named
# *_win.cpp are the Windows build's own; their POSIX twins are the Linux one's.
set(VELMORA_CORE_SOURCES
    base/log.cpp
    base/account_key.cpp
    base/blanks.cpp
    base/numbers.cpp
    base/pause.cpp
    base/printable.cpp
    base/calendar.cpp
    web/text_search.cpp
    web/text_codec.cpp
    web/cookie_jar.cpp
    web/http_client.cpp
    web/proxy_environment.cpp
    web/login_cipher.cpp
    portal/portal_connection.cpp
    portal/login.cpp
    portal/credit_record.cpp
    portal/course_lists.cpp
    portal/playback.cpp
    portal/completed_courses.cpp
    portal/comments.cpp
    study/study_rules.cpp
    study/hours_of_day.cpp
    study/study_login.cpp
    study/study_policy.cpp
    study/rest_plan.cpp
    study/step_troubles.cpp
    study/course_lists_reader.cpp
    study/course_selection.cpp
    study/empty_list_judge.cpp
    study/study_words.cpp
    study/study_record.cpp
    study/study_state.cpp
    study/study_events.cpp
    study/main_window_presenter.cpp
    study/study_engine.cpp
    study/study_engine_login.cpp
    study/study_engine_record.cpp
    study/study_engine_rests.cpp
    study/study_engine_troubles.cpp
    study/engine_thread.cpp
    push/push_settings.cpp
    ledger/study_ledger.cpp
    accounts/restart_rule.cpp
    accounts/start_plan.cpp
    maker/odbc.cpp
    maker/notice_record.cpp
    maker/announcement.cpp
    settings/profile_file.cpp
    settings/saved_accounts.cpp
    settings/app_settings.cpp
    settings/launcher_settings.cpp
    settings/supervisor_choices.cpp
    platform/shell_address.cpp
)
# The seams where the two systems differ: <seam>.cpp on Linux, <seam>_win.cpp on Windows.
set(velmora_core_seams base/path_text base/program_folder base/calendar_conversion base/files
    web/byte_search web/text_codec_conversion web/crypto web/curl_system maker/odbc_connect
    platform/instance_lock platform/system_power platform/no_core_dumps platform/data_folder
    platform/shell_open)
foreach(seam ${velmora_core_seams})
    if(WIN32)
        list(APPEND VELMORA_CORE_SOURCES ${seam}_win.cpp)
    else()
        list(APPEND VELMORA_CORE_SOURCES ${seam}.cpp)
    endif()
endforeach()
