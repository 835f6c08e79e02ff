// Durations of stage work, always from the server's figures (seconds).

/** "2 h 05 min", "45 min", "0 min"; days written out from 24 h on ("1 d 3 h"). */
export function formatDuration(seconds: number | null | undefined): string {
  const total = Math.max(0, Math.floor(seconds ?? 0))
  const minutes = Math.floor(total / 60)
  const days = Math.floor(minutes / 1440)
  const hours = Math.floor((minutes % 1440) / 60)
  const mins = minutes % 60
  if (days > 0) return hours ? `${days} d ${hours} h` : `${days} d`
  if (hours > 0) return `${hours} h ${String(mins).padStart(2, '0')} min`
  return `${mins} min`
}

/**
 * Worked seconds as of now for a running stage: the server's count at `serverTime`
 * plus what passed since, measured on the client's monotonic clock from when the
 * answer arrived (so a wrong client clock does not matter).
 */
export function liveSeconds(workedAtAnswer: number, running: boolean, answeredAtMs: number, nowMs: number): number {
  if (!running) return workedAtAnswer
  return workedAtAnswer + Math.max(0, Math.floor((nowMs - answeredAtMs) / 1000))
}
