import { defineStore } from 'pinia'
import { reactive } from 'vue'

/** Marker classes and attributes on the document body, and class lists by frame position. */
export const useBodyStore = defineStore('body', () => {
  const classes = reactive<Record<string, string[]>>({})

  function addBodyClassname(className: string) {
    document.body.classList.add(...className.split(/\s+/).filter(Boolean))
  }
  function removeBodyClassName(className: string) {
    document.body.classList.remove(...className.split(/\s+/).filter(Boolean))
  }
  function addBodyAttribute(attr: { qualifiedName: string; value: string }) {
    document.body.setAttribute(attr.qualifiedName, attr.value)
  }
  function removeBodyAttribute(attr: { qualifiedName: string }) {
    document.body.removeAttribute(attr.qualifiedName)
  }
  function addClassname(position: string, className: string) {
    const list = (classes[position] ??= [])
    if (!list.includes(className)) list.push(className)
  }
  function getClasses(position: string): string {
    return (classes[position] ?? []).join(' ')
  }
  /** Removes every class and attribute from the body (the auth layout starts blank). */
  function clearBody() {
    document.body.className = ''
    for (const name of document.body.getAttributeNames()) document.body.removeAttribute(name)
  }

  return {
    classes,
    addBodyClassname,
    removeBodyClassName,
    addBodyAttribute,
    removeBodyAttribute,
    addClassname,
    getClasses,
    clearBody,
  }
})
