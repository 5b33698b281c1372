// Every program command and event the pages use, listed once. The embed manifest carries these
// lists so the native side can check them against its dispatcher's table.

export const COMMAND_NAMES = [
  // Application shell
  'get_settings',
  'save_settings',
  'set_f_theme',
  'get_presentation',
  'set_presentation',
  'hide_presentation',
  'dismiss_presentation',
  'set_compact_height',
  'request_attention',
  'set_taskbar_progress',
  'set_keep_awake',
  'run_completion_action',
  'list_volumes',
  'describe_paths',
  // Copy engine
  'copy_files',
  'pause_transfer',
  'resume_transfer',
  'cancel_transfer',
  'resolve_conflict',
  // Transfer records
  'get_transfer_history',
  'append_transfer_history',
  'clear_transfer_history',
  'export_verified_receipt',
  'open_receipt_folder',
  'open_destination_folder',
  'prepare_retry_failed',
  'list_saved_workflows',
  'save_workflow',
  'remove_workflow',
  // Security checks
  'check_transfer_with_antivirus',
  'check_selection_with_antivirus',
  'get_antivirus_status',
  'antivirus_probe_available',
  'antivirus_probe',
  'get_vt_scan_entries',
  'hold_vt_authorization',
  'end_vt_authorization',
  'open_vt_website',
  // Quick route
  'show_quick_route',
  'hide_quick_route',
  'show_main_window',
  'show_f_for_transfer',
  'update_tray_tooltip',
  'get_pending_route',
  'get_pending_route_files',
  'get_pending_route_source',
  'take_pending_send_to_fenk',
  'place_f_on_pointer_monitor',
  'apply_f_region',
  'clear_f_region',
  'begin_f_drag',
  'register_context_menu',
  'unregister_context_menu',
  'is_context_menu_registered',
  'get_hotkey_status',
  'get_hotkey_registration_error',
  'record_hotkey_diagnostic',
  'get_hotkey_diagnostics',
] as const;

export type CommandName = (typeof COMMAND_NAMES)[number];

/** Events the native side sends, to every window or to one. */
export const NATIVE_EVENT_NAMES = [
  'transfer-started',
  'transfer-progress',
  'transfer-file-outcomes',
  'transfer-conflict',
  'transfer-copy-strategy',
  'transfer-error',
  'transfer-cancelled',
  'transfer-complete',
  'f-theme-changed',
  'send-to-fenk',
  'hotkey-no-selection',
  'hotkey-registration-failed',
  'presentation-changed',
  'quick-route-refresh',
  'f-open-section',
  'f-panel-side',
] as const;

/** Events the two windows send each other over the same bus. */
export const WINDOW_EVENT_NAMES = [
  'quick-route-selected',
  'quick-route-open-copy',
  'quick-route-dismissed',
  'launcher-snapshot',
  'launcher-snapshot-request',
  'launcher-control',
  'launcher-retry-failed',
] as const;

export type NativeEventName = (typeof NATIVE_EVENT_NAMES)[number];
export type WindowEventName = (typeof WINDOW_EVENT_NAMES)[number];
export type EventName = NativeEventName | WindowEventName;
