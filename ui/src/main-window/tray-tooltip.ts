// The tray icon's tooltip while the main window's copy runs.

import { formatTraySpeed, trayPercent } from '../transfer/format-speeds';
import type { TransferSessionState } from '../transfer/transfer-session';

export const READY_TOOLTIP = 'Fenk — Ready';

export function trayTooltip(session: TransferSessionState, conflictShown: boolean): string {
  const { status, telemetry } = session;
  if (status === 'complete') return 'Fenk — Transfer complete';
  if (!telemetry || status === 'error' || status === 'cancelled' || status === 'idle') {
    return READY_TOOLTIP;
  }
  const rate =
    status === 'paused' || conflictShown ? 'Paused' : formatTraySpeed(telemetry.speedMbps);
  return `Transferring ${trayPercent(telemetry.percent)}% — ${rate}`;
}
