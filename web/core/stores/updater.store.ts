import { defineStore } from 'pinia'
import { computed, ref } from 'vue'

export type UpdateStage = 'idle' | 'available' | 'downloading' | 'downloaded' | 'installing' | 'error'

/** State of the desktop program's self-update. */
export const useUpdaterStore = defineStore('updater', () => {
  const stage = ref<UpdateStage>('idle')
  const version = ref<string | null>(null)
  const isCritical = ref(false)
  const downloadedBytes = ref(0)
  const totalBytes = ref<number | null>(null)
  const countdown = ref<number | null>(null)
  const isDismissed = ref(false)

  const progress = computed(() => {
    if (!totalBytes.value) return null
    return Math.min(100, Math.round((downloadedBytes.value / totalBytes.value) * 100))
  })
  const isVisible = computed(() => stage.value !== 'idle' && !isDismissed.value)
  const isBlocking = computed(() => isCritical.value && isVisible.value && stage.value !== 'error')

  function enter(next: UpdateStage) {
    if (stage.value !== next) isDismissed.value = false
    stage.value = next
  }

  function setAvailable(v: string, critical: boolean) {
    version.value = v
    isCritical.value = critical === true
    downloadedBytes.value = 0
    totalBytes.value = null
    enter('available')
  }
  function startDownload() {
    countdown.value = null
    downloadedBytes.value = 0
    totalBytes.value = null
    enter('downloading')
  }
  function setTotalBytes(n: number | null | undefined) {
    totalBytes.value = n && n > 0 ? n : null
  }
  function addDownloadedBytes(n: number) {
    downloadedBytes.value += Math.max(0, n || 0)
  }
  function setDownloaded() {
    enter('downloaded')
  }
  function setInstalling() {
    enter('installing')
  }
  function setError() {
    countdown.value = null
    enter('error')
  }
  function setCountdown(seconds: number | null) {
    countdown.value = seconds
  }
  function tickCountdown(): number {
    countdown.value = Math.max(0, (countdown.value ?? 0) - 1)
    return countdown.value
  }
  function dismiss() {
    isDismissed.value = true
  }
  function reset() {
    stage.value = 'idle'
    version.value = null
    isCritical.value = false
    downloadedBytes.value = 0
    totalBytes.value = null
    countdown.value = null
    isDismissed.value = false
  }

  return {
    stage,
    version,
    isCritical,
    downloadedBytes,
    totalBytes,
    progress,
    countdown,
    isDismissed,
    isVisible,
    isBlocking,
    setAvailable,
    startDownload,
    setTotalBytes,
    addDownloadedBytes,
    setDownloaded,
    setInstalling,
    setError,
    setCountdown,
    tickCountdown,
    dismiss,
    reset,
  }
})
