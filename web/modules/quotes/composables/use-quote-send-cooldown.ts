import { computed, onBeforeUnmount, ref } from 'vue'
import { cooldownLeft, formatCooldown } from '../utils/quote-status'

// Version id → last send time (ms), for the whole running client; not stored.
const lastSent = new Map<number, number>()
const now = ref(Date.now())
const version = ref(0)
let users = 0
let timer: ReturnType<typeof setInterval> | undefined

function start() {
  if (users++ === 0) timer = setInterval(() => (now.value = Date.now()), 1000)
}
function stop() {
  if (--users === 0 && timer) {
    clearInterval(timer)
    timer = undefined
  }
}

/** Records a send made by this client. */
export function recordSend(versionId: number, at = Date.now()) {
  lastSent.set(versionId, at)
  version.value++
}

/** Raises the record to the service's send time when that is later. */
export function noteSentAt(versionId: number | null | undefined, sentAt: string | null | undefined) {
  if (!versionId || !sentAt) return
  const t = Date.parse(sentAt)
  if (Number.isNaN(t)) return
  if ((lastSent.get(versionId) ?? 0) < t) {
    lastSent.set(versionId, t)
    version.value++
  }
}

/** The send cooldown with a clock ticking every second while a screen uses it. */
export function useQuoteSendCooldown() {
  start()
  onBeforeUnmount(stop)
  const left = (versionId: number | null | undefined) => {
    void version.value
    return versionId ? cooldownLeft(lastSent.get(versionId), now.value) : 0
  }
  return {
    left,
    blocked: (versionId: number | null | undefined) => left(versionId) > 0,
    text: (versionId: number | null | undefined) => formatCooldown(left(versionId)),
    now: computed(() => now.value),
  }
}
