import { defineStore } from 'pinia'
import { ref } from 'vue'

export const WORK_MODE_KEY = 'work_mode_active'

/** Shop-floor work mode flag, kept across restarts. */
export const useWorkModeStore = defineStore('work-mode', () => {
  const isActive = ref(localStorage.getItem(WORK_MODE_KEY) === 'true')
  function setActive(value: boolean) {
    isActive.value = value
    localStorage.setItem(WORK_MODE_KEY, value ? 'true' : 'false')
  }
  return { isActive, setActive, enable: () => setActive(true), disable: () => setActive(false) }
})
