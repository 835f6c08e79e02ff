/**
 * "Newest answer wins": each request takes a ticket; an answer is used only
 * while its ticket is still the newest one.
 */
export function useLatest() {
  let newest = 0
  return {
    /** Starts a request; the returned check stays true until a newer one starts. */
    begin(): () => boolean {
      const mine = ++newest
      return () => mine === newest
    },
    /** Drops every answer still on its way. */
    cancel(): void {
      newest++
    },
  }
}

export type Latest = ReturnType<typeof useLatest>
