export * from "./localConversations"
export * from "./conversationTitles"
export * from "./restoreTranscript"
export * from "./useChatHistory"
