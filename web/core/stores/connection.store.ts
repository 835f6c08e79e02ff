import { defineStore } from 'pinia'
import { ref } from 'vue'

/** Whether the back end is reachable. */
export const useConnectionStore = defineStore('connection', () => {
  const isOffline = ref(typeof navigator !== 'undefined' && navigator.onLine === false)
  const isChecking = ref(false)
  /** When the current outage began (ms since the epoch); kept until clearLostAt. */
  const lostAt = ref<number | null>(isOffline.value ? Date.now() : null)

  function setOffline() {
    if (lostAt.value === null) lostAt.value = Date.now()
    isOffline.value = true
  }
  function setOnline() {
    isOffline.value = false
  }
  function setChecking(value: boolean) {
    isChecking.value = value
  }
  function clearLostAt() {
    lostAt.value = null
  }
  return { isOffline, isChecking, lostAt, setOffline, setOnline, setChecking, clearLostAt }
})
